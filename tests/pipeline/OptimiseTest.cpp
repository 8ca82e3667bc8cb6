#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "analysis/Rotation.h"
#include "core/Arith.h"
#include "files/PatternFile.h"
#include "generation/Common.h"
#include "generation/MakePtn.h"
#include "generation/SawingRule.h"
#include "pipeline/Generate.h"
#include "pipeline/Optimise.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "support/LogText.h"
#include "support/TempDir.h"
#include "selection/SelectPattern.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

struct Window {
    std::unique_ptr<TKidoriRecords> records = std::make_unique<TKidoriRecords>();
    TKidoriView view;
    TKidoriControls controls;

    Window()
    {
        TXYImage::ResetSharedState();
        TXYImage::RedirectJwc(std::string());
        SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
        const StartUpResult s =
            StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        if (!s.ok) throw std::runtime_error(s.message);
    }
    ~Window() { TXYImage::ResetSharedState(); }

    OptimisationRun optimise(const std::string& sample, int threads = 1)
    {
        records->Log.FilePath = sample.find('/') == std::string::npos ? ProgramDir + sample : sample;
        LogOptimiserOptions o;
        o.Threads = threads;
        return OrientAndOptimise(*records, view, controls, o);
    }
    const TPtn& work() const { return records->Patterns.Pattern[WorkPattern]; }
};

// One setting of the conditions: preferred kind, mixed squares, pith rule and whether rotating
// sawing is allowed.
struct Conditions {
    int yusen, komi, shin;
    bool mawashi;
};

// The rows take in each pith rule from 0 to 3 and each preferred kind from 0 to 2, with rotating
// sawing both allowed and not.
const Conditions Table[] = {{1, 1, 0, true}, {0, 0, 0, false}, {0, 0, 1, false}, {2, 0, 2, false},
                            {1, 1, 3, false}, {2, 1, 1, true}};

}  // namespace

// Every optimised member, as stored in the work pattern, lies inside the turned log's allowance
// outline by the generator's own test, keeps clear of every section's pith where its kind may
// not hold one, and the pattern carries the conditions; adopting it gives the result texts.
TEST(Optimise, TheWorkPatternKeepsTheGeneratorsRules)
{
    int found = 0;
    for (const char* sample : {"kara01.dat", "kara03.dat", "kara04.dat", "kara05.dat"}) {
        for (const Conditions& c : Table) {
            Window w;
            w.controls.Panel.YusenZRG = c.yusen;
            w.controls.Panel.KomiCB = c.komi == 1;
            w.controls.Panel.ShinmochiRG = c.shin;
            w.controls.Panel.MawashiCB = c.mawashi;
            const OptimisationRun run = w.optimise(sample);
            ASSERT_EQ(run.Analysed.Outcome, MainOutcome::Done);
            ASSERT_TRUE(run.Optimum);
            const TPtn& p = w.work();
            if (!run.Optimum->Found) {
                EXPECT_EQ(p.BuzaiNum, 0);
                continue;
            }
            ++found;
            const TLog& log = w.records->Log;
            EXPECT_EQ(log.Rotation, run.Optimum->Rotation);
            ASSERT_EQ(p.BuzaiNum, static_cast<int>(run.Optimum->Layout.Members.size()));
            EXPECT_EQ(p.Joken.YusenZaishu, c.yusen);
            EXPECT_EQ(p.Joken.Shinmochi, c.shin);
            EXPECT_EQ(p.Joken.Mawashi, run.Optimum->Rows ? 1 : 0);
            for (int i = 0; i < p.BuzaiNum; ++i) {
                const TBuzai& b = p.Buzai[static_cast<std::size_t>(i)];
                const Real x = b.X + log.NaisetsuEn.x, y = b.Y + log.NaisetsuEn.y;
                EXPECT_TRUE(MemberFits(log, w.records->Zaishu, b.Zaishu, b.Muki, x, y)) << sample << " member " << i;
            }
            EXPECT_TRUE(CheckPattern(log, w.records->Zaishu, c.shin, p).Sound) << sample;
            const auto texts = AdoptWorkPattern(*w.records, w.view, nullptr);
            ASSERT_TRUE(texts);
            EXPECT_GT(p.Budomari, 0.0);
        }
    }
    EXPECT_GT(found, 12);
}

// The search over orientations runs on several threads; the pattern does not depend on how many.
TEST(Optimise, ThreadsDoNotChangeTheResult)
{
    for (const char* sample : {"kara01.dat", "kara04.dat", "kara05.dat"}) {
        // Separate windows keep the two work patterns apart; with one window the second run would
        // overwrite the first.
        Window one, many;
        const OptimisationRun a = one.optimise(sample, 1), b = many.optimise(sample, 5);
        ASSERT_TRUE(a.Optimum && b.Optimum);
        ASSERT_TRUE(a.Optimum->Found);
        EXPECT_EQ(a.Optimum->Rotation, b.Optimum->Rotation);
        EXPECT_EQ(a.Optimum->Layout.Area, b.Optimum->Layout.Area);
        ASSERT_EQ(one.work().BuzaiNum, many.work().BuzaiNum);
        // Members are compared index by index, so their order must not depend on the threads
        // either.
        for (int i = 0; i < one.work().BuzaiNum; ++i) {
            const TBuzai &x = one.work().Buzai[static_cast<std::size_t>(i)], &y = many.work().Buzai[static_cast<std::size_t>(i)];
            EXPECT_EQ(x.Zaishu, y.Zaishu);
            EXPECT_EQ(x.Muki, y.Muki);
            EXPECT_EQ(x.X, y.X);
            EXPECT_EQ(x.Y, y.Y);
        }
    }
}

// A random log whose best layout (one flat beam, rotating sawing allowed) stands at two angles
// between the 5° steps with the same sawn area and different saw cuts: the search with many
// workers, whichever of the two it reaches first, keeps the one a single worker keeps. Several
// runs, since which angle a worker reaches first varies from run to run.
TEST(Optimise, AnglesBetweenTheStepsOfEqualAreaDoNotDependOnTheWorkers)
{
    test::TempDir dir;
    std::string text = "Lumbrevia test log\n#\n72 1534 2160  曲がり矢高 曲がり位置 材長\n末口半径\n";
    for (const char* r : {"156.6", "157.9", "156.1", "161", "161.4", "161.5", "159.8", "159.2", "157.6", "156", "154", "153.4", "152.1", "153.1", "152.2", "153.5", "159.1", "155.5", "157.2", "157.9", "160.1", "160.5", "160.7", "161.3", "160.9", "158.8", "157", "155.8", "154.3", "153.8", "152.1", "152.6", "152.1", "153.6", "154", "154.9"})
        text += std::string(r) + "\n";
    text += "元口半径\n";
    for (const char* r : {"188", "190.7", "187.6", "188.1", "187.3", "185.9", "185.7", "184.7", "182.9", "181.6", "179.5", "177.1", "175.5", "177.5", "173.5", "171.6", "171.6", "170.6", "170", "168.9", "168.9", "170", "170.2", "171.3", "171.5", "173.1", "174.2", "175.8", "177.4", "179.2", "181", "183", "184", "185.2", "185.6", "187.1"})
        text += std::string(r) + "\n";
    text += "end\n";
    const std::string path = dir.write("equal.dat", text);
    Window one;
    one.controls.Panel.MawashiCB = true;
    const OptimisationRun a = one.optimise(path, 1);
    ASSERT_TRUE(a.Optimum && a.Optimum->Found);
    for (int run = 0; run < 6; ++run) {
        Window many;
        many.controls.Panel.MawashiCB = true;
        const OptimisationRun b = many.optimise(path, 8);
        ASSERT_TRUE(b.Optimum && b.Optimum->Found);
        EXPECT_EQ(a.Optimum->Rotation, b.Optimum->Rotation) << "run " << run;
        ASSERT_EQ(one.work().BuzaiNum, many.work().BuzaiNum);
        for (int i = 0; i < one.work().BuzaiNum; ++i) {
            EXPECT_EQ(one.work().Buzai[static_cast<std::size_t>(i)].X, many.work().Buzai[static_cast<std::size_t>(i)].X);
            EXPECT_EQ(one.work().Buzai[static_cast<std::size_t>(i)].Y, many.work().Buzai[static_cast<std::size_t>(i)].Y);
        }
    }
}

// The search holds the rotation dialog's orientations: the optimum is at least as good as the
// best layout at the orientation the generator would use.
TEST(Optimise, NoWorseThanTheGeneratorsOrientation)
{
    for (const char* sample : {"kara01.dat", "kara03.dat", "kara05.dat"}) {
        Window w;
        const OptimisationRun run = w.optimise(sample);
        ASSERT_TRUE(run.Optimum && run.Optimum->Found);
        Window v;
        v.records->Log.FilePath = ProgramDir + sample;
        // A copy with turning switched off is used for the analysis, because the angle is handed
        // to the optimiser explicitly below.
        TKidoriControls unturned = v.controls;
        unturned.KaitenCB = false;
        ASSERT_EQ(Main(*v.records, v.view, unturned, v.records->Log.FilePath, false, false).Outcome, MainOutcome::Done);
        const Real a = RotationForSetting(v.records->Log, v.records->Patterns.SetRotation);
        const LogOptimum at = OptimiseAtAngle(v.records->Log, v.records->Zaishu, v.records->SetJoken,
                                              v.records->Patterns, v.controls.Panel.MawashiCB, a, 0.25);
        ASSERT_TRUE(at.Found);
        // A lower tier wins whatever the area; area counts only between equal tiers. A layout in
        // tier 0 thus passes against a larger one in tier 1, but within one tier it must be at
        // least as large.
        EXPECT_TRUE(run.Optimum->Tier < at.Tier || (run.Optimum->Tier == at.Tier && run.Optimum->Layout.Area >= at.Layout.Area));
    }
}

// The rotating family is searched at every angle, its runs leaving out what cannot beat or equal
// the best column layout. Searching every run at every angle in full gives the same pattern:
// also where a kind may stand across the piths (the caps then read blocks of it there), and
// after a generation whose pattern leaves the production asking for squares, so that squares
// lead and the beam, which may hold the pith, is optional.
TEST(Optimise, LeavingOutRotatingRunsChangesNothing)
{
    struct Case {
        const char* sample;
        int yusen, komi, shin;
        bool generated;
    };
    // A log of diameter class 48 whose generated pattern leaves the production asking for squares.
    test::TempDir dir;
    const std::string k48 = dir.write("k48.dat", test::class48LogText());
    for (const Case& c : {Case{"kara05.dat", 1, 1, 0, false}, Case{"kara05.dat", 0, 0, 0, false},
                          Case{"kara04.dat", 2, 1, 1, false}, Case{k48.c_str(), 1, 1, 2, true}}) {
        SCOPED_TRACE(std::string(c.sample) + " " + std::to_string(c.yusen) + std::to_string(c.komi) + std::to_string(c.shin));
        Window v;
        v.records->Log.FilePath = c.generated ? std::string(c.sample) : ProgramDir + c.sample;
        if (c.generated) {
            v.controls.Panel.YusenZRG = c.yusen;
            v.controls.Panel.KomiCB = c.komi == 1;
            v.controls.Panel.ShinmochiRG = c.shin;
            v.controls.Panel.MawashiCB = true;
            NullCanvas canvas(600, 600);
            TXYImage scratch(canvas);
            TKidoriView generator = v.view;
            ASSERT_TRUE(RunGeneration(*v.records, generator, v.controls, nullptr, scratch).Generation.has_value());
        }
        TKidoriControls unturned = v.controls;
        unturned.KaitenCB = false;
        ASSERT_EQ(Main(*v.records, v.view, unturned, v.records->Log.FilePath, false, false).Outcome, MainOutcome::Done);
        TJoken joken = v.records->SetJoken;
        joken.YusenZaishu = c.yusen;
        joken.Komi = c.komi;
        joken.Shinmochi = c.shin;
        const TLog& log = v.records->Log;
        ASSERT_GT(log.KeiVAlw, 425);  // large enough for rotating sawing
        if (c.generated) {
            ASSERT_TRUE(SquaresWanted(joken, v.records->Patterns, false));
        }
        LogOptimiserOptions options;
        options.StepDegrees = 45;
        options.FineDegrees = 0;
        options.Threads = 3;
        const LogOptimum got = OptimiseLog(log, v.records->Zaishu, joken, v.records->Patterns, true, options);

        LogOptimum want;
        auto cuts = [](const LogOptimum& o) { return o.Layout.Counts.SawCuts + o.Layout.Counts.ExtraCuts; };
        for (Real a : SearchAngles(log, options.StepDegrees)) {
            const LogOptimum o = OptimiseAtAngle(log, v.records->Zaishu, joken, v.records->Patterns, true, a, 0.25, true);
            if (!o.Found) continue;
            const bool wins = !want.Found || o.Tier < want.Tier ||
                              (o.Tier == want.Tier &&
                               (o.Layout.Area != want.Layout.Area ? o.Layout.Area > want.Layout.Area
                                : cuts(o) != cuts(want)            ? cuts(o) < cuts(want)
                                                                   : o.Layout.Counts.Turns < want.Layout.Counts.Turns));
            if (wins) want = o;
        }
        ASSERT_EQ(got.Found, want.Found);
        if (!want.Found) continue;
        EXPECT_EQ(got.Rotation, want.Rotation);
        EXPECT_EQ(got.Rows, want.Rows);
        EXPECT_EQ(got.Tier, want.Tier);
        EXPECT_EQ(got.Layout.Area, want.Layout.Area);
        ASSERT_EQ(got.Layout.Members.size(), want.Layout.Members.size());
        for (std::size_t i = 0; i < got.Layout.Members.size(); ++i) {
            EXPECT_EQ(got.Layout.Members[i].X, want.Layout.Members[i].X);
            EXPECT_EQ(got.Layout.Members[i].Y, want.Layout.Members[i].Y);
            EXPECT_EQ(got.Layout.Members[i].Zaishu, want.Layout.Members[i].Zaishu);
        }
    }
}

namespace {

struct Best {
    bool found = false;
    Real area = 0, rotation = 0, yield = 0;
    std::array<int, 3> counts{};
};

Best bestUnder(const std::string& log, int yusen, int komi, int shin, bool mawashi = false)
{
    Window w;
    w.controls.Panel.YusenZRG = yusen;
    w.controls.Panel.KomiCB = komi == 1;
    w.controls.Panel.ShinmochiRG = shin;
    w.controls.Panel.MawashiCB = mawashi;
    const OptimisationRun run = w.optimise(log);
    Best b;
    if (!run.Optimum || !run.Optimum->Found) return b;
    b = {true, run.Optimum->Layout.Area, run.Optimum->Rotation, 0, {}};
    if (AdoptWorkPattern(*w.records, w.view, nullptr)) b.yield = w.work().Budomari;
    b.counts = w.work().ZaishuNum;
    return b;
}

}  // namespace

// Conditions that allow the same layouts give the same best layout: a kind that may hold the
// pith is free however many of its members stand across the piths, and the 心持ち choice of a
// kind not in use changes nothing.
TEST(Optimise, ConditionsThatAllowTheSameLayoutsGiveTheSameBest)
{
    // kara01 with a 24 cm beam first, squares mixed in and allowed to hold the pith: turned by
    // −20° it holds the beam and two squares across the piths.
    const Best kara01 = bestUnder("kara01.dat", 1, 1, 1);
    ASSERT_TRUE(kara01.found);
    EXPECT_GE(kara01.yield, 73.7);
    EXPECT_EQ(kara01.counts[1], 1);

    struct Pair {
        int yusen, komi, shinA, shinB;
    };
    for (const char* sample : {"kara01.dat", "kara03.dat", "kara04.dat"})
        for (const Pair& p : {Pair{0, 0, 1, 3}, Pair{0, 0, 0, 2}, Pair{1, 0, 0, 1}, Pair{2, 0, 2, 3}}) {
            const Best a = bestUnder(sample, p.yusen, p.komi, p.shinA), b = bestUnder(sample, p.yusen, p.komi, p.shinB);
            ASSERT_EQ(a.found, b.found);
            EXPECT_EQ(a.area, b.area) << sample << " " << p.yusen << p.komi << " " << p.shinA << "/" << p.shinB;
            EXPECT_EQ(a.rotation, b.rotation) << sample;
        }
}

// With 27 cm first and squares mixed in, a log too small for the 27 cm beam but not for the 24 cm
// one gets the 24 cm beam: the runs that ask for a beam keep only layouts that hold it, and the
// next tier gives way to the smaller beam before squares alone.
TEST(Optimise, ARunThatAsksForItsBeamKeepsOnlyLayoutsHoldingIt)
{
    test::TempDir dir;
    const std::string small = dir.write("small.dat", test::logText(0, 1500, 3000, test::circleRadii(140, 141)));
    const Best b = bestUnder(small, 2, 1, 3);
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.counts[2], 0);
    EXPECT_EQ(b.counts[1], 1);
}

// Between the grid's angles the search halves each step while a cap over the span can still
// give more area: with a grid of 45° and spans down to 45/64°, no angle of that finer lattice
// holds a layout of more area than the one found (every lattice angle searched in full).
TEST(Optimise, FinerAnglesMissNoLatticeAngleWithMoreArea)
{
    for (int yusen : {0, 1}) {
        SCOPED_TRACE(yusen);
        Window v;
        v.records->Log.FilePath = ProgramDir + "kara05.dat";
        TKidoriControls unturned = v.controls;
        unturned.KaitenCB = false;
        ASSERT_EQ(Main(*v.records, v.view, unturned, v.records->Log.FilePath, false, false).Outcome, MainOutcome::Done);
        const TLog& log = v.records->Log;
        TJoken joken = v.records->SetJoken;
        joken.YusenZaishu = yusen;
        joken.Komi = yusen;
        joken.Shinmochi = 0;
        LogOptimiserOptions options;
        options.StepDegrees = 45;
        options.FineDegrees = 45.0 / 64;
        options.Threads = 3;
        const LogOptimum got = OptimiseLog(log, v.records->Zaishu, joken, v.records->Patterns, false, options);
        options.FineDegrees = 0;
        const LogOptimum grid = OptimiseLog(log, v.records->Zaishu, joken, v.records->Patterns, false, options);
        ASSERT_TRUE(got.Found && grid.Found);
        EXPECT_GE(got.Layout.Area, grid.Layout.Area);
        Real most = 0.0;
        for (int k = 0; k < 8 * 64; ++k) {
            const Real a = (-180.0 + k * 45.0 / 64) / 180.0 * Pi;
            const LogOptimum o = OptimiseAtAngle(log, v.records->Zaishu, joken, v.records->Patterns, false, a, 0.25);
            if (o.Found && o.Tier == got.Tier) most = std::max(most, o.Layout.Area);
        }
        EXPECT_EQ(got.Layout.Area, most);
        EXPECT_GT(got.Orientations, grid.Orientations);  // some spans could still win, and were searched
    }
}

// The finer angles find what the grid misses: on this log (one of the random logs) the best
// layout stands between two 5° angles and holds more than any at them; and
// no angle of the finest spans within a step either side of it, each searched in full, holds a
// layout of more area.
TEST(Optimise, FinerAnglesFindWhatTheGridMisses)
{
    const std::string path = (std::filesystem::temp_directory_path() / "lumbrevia-finer-angles.dat").string();
    std::ofstream(path, std::ios::binary) << R"(Lumbrevia test log
#
1 2012 4980  曲がり矢高 曲がり位置 材長
末口半径
228
216.5
206.2
198
192.2
188.8
188
189.8
194
200.8
209.8
220.7
232.2
242.8
250
251.9
247.9
239.1
228
216.5
206.2
198
192.2
188.8
188
189.8
194
200.8
209.8
220.7
232.2
242.8
250
251.9
247.9
239.1
元口半径
235.2
237.5
234.6
229.6
228.6
227.2
222.5
220.3
212.9
209.4
209.1
203
200.8
203.4
202.8
206
207.9
208.2
215.4
227.3
224.5
224
228.8
236.6
239.4
236.6
241.2
241.5
236.6
249.4
240.4
237.3
237
238.8
240
235.9
end
)";
    Window v;
    v.controls.Panel.YusenZRG = 2;
    v.controls.Panel.KomiCB = true;
    v.controls.Panel.ShinmochiRG = 3;
    v.controls.Panel.MawashiCB = true;
    v.controls.Panel.MarumiUD = 10;
    v.controls.Panel.MarumiEdt = "10";
    v.controls.KaitenCB = false;
    ASSERT_EQ(Main(*v.records, v.view, v.controls, path, false, false).Outcome, MainOutcome::Done);
    std::filesystem::remove(path);
    const TLog& log = v.records->Log;
    const TJoken& joken = v.records->SetJoken;
    LogOptimiserOptions options;
    options.Threads = 4;
    const LogOptimum got = OptimiseLog(log, v.records->Zaishu, joken, v.records->Patterns, true, options);
    options.FineDegrees = 0;
    const LogOptimum grid = OptimiseLog(log, v.records->Zaishu, joken, v.records->Patterns, true, options);
    ASSERT_TRUE(got.Found && grid.Found);
    ASSERT_EQ(got.Tier, grid.Tier);
    EXPECT_GT(got.Layout.Area, grid.Layout.Area);
    const Real degrees = got.Rotation / Pi * 180;
    EXPECT_GT(std::fabs(degrees / 5 - std::round(degrees / 5)), 1e-6) << degrees;
    for (int k = -64; k <= 64; ++k) {
        const Real a = got.Rotation + k * (5.0 / 64) / 180.0 * Pi;
        const LogOptimum o = OptimiseAtAngle(log, v.records->Zaishu, joken, v.records->Patterns, true, a, 0.25);
        if (o.Found && o.Tier == got.Tier) {
            EXPECT_LE(o.Layout.Area, got.Layout.Area) << k;
        }
    }
}

namespace {

// kara05 analysed unturned in v, its sections scaled by factor about the origin.
TLog ScaledKara05(Window& v, Real factor)
{
    v.records->Log.FilePath = ProgramDir + "kara05.dat";
    TKidoriControls unturned = v.controls;
    unturned.KaitenCB = false;
    EXPECT_EQ(Main(*v.records, v.view, unturned, v.records->Log.FilePath, false, false).Outcome, MainOutcome::Done);
    TLog log = v.records->Log;
    for (int i = 0; i <= log.LNum + 1; ++i)
        for (TAxis& p : log.Danmen[static_cast<std::size_t>(i)]) {
            if (p.x >= Absent) continue;
            p.x *= factor;
            p.y *= factor;
        }
    return log;
}

}  // namespace

// A log far beyond the tool's range is refused with a message that says why, before any search.
TEST(Optimise, ALogFarTooLargeIsRefused)
{
    Window v;
    const TLog log = ScaledKara05(v, 4);
    try {
        (void)OptimiseLog(log, v.records->Zaishu, v.records->SetJoken, v.records->Patterns, true);
        ADD_FAILURE() << "a log of 2 m searched";
    } catch (const std::length_error& e) {
        EXPECT_NE(std::string(e.what()).find("大きすぎる"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1500 mm"), std::string::npos) << e.what();
    }
}

// A log of about a metre with its allowance, within the span searched. Of squares its best
// layout holds more members than a pattern has room for: refused, saying so, rather than reported
// as no layout after a search that threw away every layout it found. Of 27 cm beams alone the
// best fits a pattern and is given.
TEST(Optimise, ALogWhoseBestLayoutHoldsMoreMembersThanAPatternIsRefused)
{
    Window v;
    const TLog log = ScaledKara05(v, 2);
    TJoken squares = v.records->SetJoken;
    squares.YusenZaishu = 0;
    squares.Komi = 0;
    for (bool atAngle : {false, true})
        try {
            if (atAngle) (void)OptimiseAtAngle(log, v.records->Zaishu, squares, v.records->Patterns, true, 0.0, 0.25);
            else (void)OptimiseLog(log, v.records->Zaishu, squares, v.records->Patterns, true);
            ADD_FAILURE() << "a layout beyond a pattern's room given";
        } catch (const std::length_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("大きすぎる"), std::string::npos) << what;
            EXPECT_NE(what.find("木取りは 20 本まで"), std::string::npos) << what;
            EXPECT_EQ(what.find("1500 mm"), std::string::npos) << what;
        }
    EXPECT_EQ(BeyondTheRoomMessage(38), "原木が大きすぎるため最適化できません（最良の木取りが部材 38 本、木取りは 20 本まで）");

    TJoken beams = squares;
    beams.YusenZaishu = 2;
    const LogOptimum o = OptimiseLog(log, v.records->Zaishu, beams, v.records->Patterns, true);
    ASSERT_TRUE(o.Found);
    EXPECT_LE(o.Layout.Members.size(), static_cast<std::size_t>(MaxBuzai));
    EXPECT_GT(o.Layout.Members.size(), 10u);
    TLog turned = log;
    StoreOptimum(o, turned, v.records->Zaishu, beams, v.records->Patterns);
    EXPECT_EQ(v.records->Patterns.Pattern[WorkPattern].BuzaiNum, static_cast<int>(o.Layout.Members.size()));
}

// The processors of a batch: each log worked on holds a seat, a search takes what is free
// besides and gives it back, and no more is ever handed out than there are processors; a search
// with a budget gives the same pattern as one without.
TEST(Optimise, TheBatchsProcessorsAreHandedOutOnce)
{
    ProcessorBudget budget(4);
    {
        const ProcessorBudget::Seat one(&budget), two(&budget);
        EXPECT_EQ(budget.Take(5), 2);
        EXPECT_EQ(budget.Take(1), 0);
        budget.Give(2);
        EXPECT_FALSE(budget.Overdrawn());
        const ProcessorBudget::Seat three(&budget), four(&budget), five(&budget);  // more logs than processors
        EXPECT_TRUE(budget.Overdrawn());
        EXPECT_EQ(budget.Take(3), 0);
    }
    EXPECT_FALSE(budget.Overdrawn());
    {
        // A log takes its seat while a search holds what was free: the search's thread gives
        // its share back.
        const ProcessorBudget::Seat one(&budget);
        EXPECT_EQ(budget.Take(3), 3);
        const ProcessorBudget::Seat two(&budget);
        EXPECT_TRUE(budget.Overdrawn());
        budget.Give(1);
        EXPECT_FALSE(budget.Overdrawn());
        budget.Give(2);
    }
    EXPECT_EQ(budget.Take(9), 4);
    budget.Give(4);

    Window a, b;
    const OptimisationRun alone = a.optimise("kara05.dat", 1);
    b.records->Log.FilePath = ProgramDir + "kara05.dat";
    LogOptimiserOptions o;
    o.Threads = 1;
    o.Budget = &budget;
    const ProcessorBudget::Seat seat(&budget);
    const OptimisationRun shared = OrientAndOptimise(*b.records, b.view, b.controls, o);
    ASSERT_TRUE(alone.Optimum && shared.Optimum && alone.Optimum->Found);
    EXPECT_EQ(alone.Optimum->Rotation, shared.Optimum->Rotation);
    EXPECT_EQ(alone.Optimum->Layout.Area, shared.Optimum->Layout.Area);
    ASSERT_EQ(alone.Optimum->Layout.Members.size(), shared.Optimum->Layout.Members.size());
    for (std::size_t i = 0; i < alone.Optimum->Layout.Members.size(); ++i) {
        EXPECT_EQ(alone.Optimum->Layout.Members[i].X, shared.Optimum->Layout.Members[i].X);
        EXPECT_EQ(alone.Optimum->Layout.Members[i].Y, shared.Optimum->Layout.Members[i].Y);
    }
    EXPECT_EQ(budget.Take(9), 3);  // all given back but the seat
}

// With a tolerance, the yield given up is that of the best layout without one less the chosen
// layout's, as the result texts compute yields; a larger tolerance, which leaves every member
// less room, gives up at least as much.
TEST(Optimise, ToleranceGivesUpYieldAndSaysHowMuch)
{
    for (const char* sample : {"kara01.dat", "kara05.dat"}) {
        SCOPED_TRACE(sample);
        Window a, b, c;
        const OptimisationRun exact = a.optimise(sample, 4);
        b.records->Log.FilePath = c.records->Log.FilePath = ProgramDir + sample;
        LogOptimiserOptions o;
        o.Threads = 4;
        o.Tolerance = {2.0, 0.5};
        const OptimisationRun some = OrientAndOptimise(*b.records, b.view, b.controls, o);
        o.Tolerance = {3.0, 1.0};
        const OptimisationRun more = OrientAndOptimise(*c.records, c.view, c.controls, o);
        ASSERT_TRUE(exact.Optimum && some.Optimum && more.Optimum);
        ASSERT_TRUE(exact.Optimum->Found && some.Optimum->Found);
        EXPECT_EQ(exact.Optimum->YieldGivenUp, 0.0);
        EvaluateYield(a.records->Log, a.records->Zaishu, WorkPattern, a.records->Patterns);
        EvaluateYield(b.records->Log, b.records->Zaishu, WorkPattern, b.records->Patterns);
        EXPECT_NEAR(some.Optimum->YieldGivenUp, a.work().Budomari - b.work().Budomari, 1e-9);
        // Of the same kinds, less room holds no more; a tolerance may also leave only a later
        // tier (no priority beam fits), whose yield may be higher.
        if (some.Optimum->Tier == exact.Optimum->Tier) {
            EXPECT_GE(some.Optimum->YieldGivenUp, 0.0);
        }
        if (more.Optimum->Tier == some.Optimum->Tier) {
            EXPECT_GE(more.Optimum->YieldGivenUp, some.Optimum->YieldGivenUp);
        }
        EXPECT_EQ(some.Optimum->Tolerance, (PositionTolerance{2.0, 0.5}));
    }
}

// A search whose cancel flag is set stops with OptimisationCancelled and finds nothing.
TEST(Optimise, ACancelledSearchStops)
{
    Window v;
    v.records->Log.FilePath = ProgramDir + "kara05.dat";
    TKidoriControls unturned = v.controls;
    unturned.KaitenCB = false;
    ASSERT_EQ(Main(*v.records, v.view, unturned, v.records->Log.FilePath, false, false).Outcome, MainOutcome::Done);
    const std::atomic<bool> cancel{true};
    LogOptimiserOptions options;
    options.Threads = 3;
    options.Cancel = &cancel;
    EXPECT_THROW((void)OptimiseLog(v.records->Log, v.records->Zaishu, v.records->SetJoken, v.records->Patterns, true, options),
                 OptimisationCancelled);
}

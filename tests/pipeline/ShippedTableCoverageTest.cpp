// The shipped pattern table against the logs it is for: every diameter class of 24 to 60 cm
// under every combination of conditions the settings panel allows, on an ideal round log, with
// the shipped settings (wane allowance, relaxation order, ranking).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/Arith.h"
#include "generation/SawingRule.h"
#include "pipeline/Driver.h"
#include "pipeline/Generate.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "selection/SelectPattern.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;

namespace {

struct Combination {
    int yusen, komi, shin;
};

// What the settings panel's rules let stand.
const Combination Allowed[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 2}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2},
                               {1, 1, 3}, {2, 0, 0}, {2, 0, 2}, {2, 1, 0}, {2, 1, 1}, {2, 1, 2}, {2, 1, 3}};

struct Mill {
    std::unique_ptr<TKidoriRecords> records = std::make_unique<TKidoriRecords>();
    TKidoriView view;
    TKidoriControls controls;
    StartUpResult started;

    Mill()
    {
        const std::string dir = LUMBREVIA_PROGRAM_DIR;
        SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
        started = StartUp(*records, handler, dir, dir + "/Lumbrevia.ini", dir + "/Lumbrevia.ptn");
    }

    MainResult run(const std::string& log, const Combination& c, bool rotating)
    {
        controls.Panel.YusenZRG = c.yusen;
        controls.Panel.KomiCB = c.komi == 1;
        controls.Panel.ShinmochiRG = c.shin;
        controls.Panel.MawashiCB = rotating;
        records->Patterns.SelectedNo = 1;
        return Main(*records, view, controls, log, false, false);
    }
};

// A round log, the same at both ends and without bow, whose effective diameter with the shipped
// wane allowance lies 2 mm above K whole centimetres.
std::string idealLog(int K, Real wane)
{
    const Real radius = (10.0 * K + 2) / (1 + wane / 100) / 2;
    return test::logText(0, 1700, 3650, test::circleRadii(radius, radius));
}

}  // namespace

TEST(ShippedTableCoverage, EveryClassAndAllowedCombinationFindsAPattern)
{
    Mill mill;
    ASSERT_TRUE(mill.started.ok) << mill.started.message;
    const Real wane = std::stod(mill.controls.Panel.MarumiEdt);
    TempDir dir;
    for (int K = 24; K <= 60; ++K) {
        const std::string log = dir.write("k" + std::to_string(K) + ".dat", idealLog(K, wane));
        for (const Combination& c : Allowed) {
            for (bool rotating : {false, true}) {
                SCOPED_TRACE("K " + std::to_string(K) + ", conditions " + std::to_string(c.yusen) + std::to_string(c.komi) +
                             std::to_string(c.shin) + (rotating ? ", rotating" : ""));
                const MainResult r = mill.run(log, c, rotating);
                ASSERT_EQ(r.Outcome, MainOutcome::Done) << r.Message;
                ASSERT_TRUE(r.Selection.has_value());
                ASSERT_EQ(r.Selection->K, K) << "the ideal log is of another selection diameter";
                EXPECT_GE(r.Selection->Selected, 0) << mill.view.KanwaEdt;
                // The table's patterns keep their members off the margin around the class centre
                // by more than the analysis misses a round log's pith by: laid on this log, none
                // that matching would pick is passed over.
                const TKidoriRecords& rec = *mill.records;
                const SelectionResult matched =
                    SelectPattern(rec.Log, rec.Patterns, rec.Zaishu, rec.SetJoken, true, EveryPatternFits);
                EXPECT_EQ(r.Selection->Selected, matched.Selected) << mill.view.KanwaEdt << " / " << matched.KanwaEdt;
            }
        }
    }
}

TEST(ShippedTableCoverage, FromThirtyNineCentimetresSelectionKeepsThePithRuleTheMixedSquaresAndTheClass)
{
    // From 39 cm on, where a pith-free flat beam fits, the table holds a pattern that meets every
    // allowed combination's pith rule, mixed squares and class on its class circle: matching
    // gives up at most the rotating sawing or the flat-beam size. On the analysed log, whose
    // inscribed centre the analysis finds within a step of the pith, a pattern made at the very
    // margin may not keep it; what is shown keeps the rule on the log as drawn, under the pith
    // allowance in force (any member once the pith condition is relaxed).
    Mill mill;
    ASSERT_TRUE(mill.started.ok) << mill.started.message;
    const Real wane = std::stod(mill.controls.Panel.MarumiEdt);
    TempDir dir;
    for (int K = 39; K <= 60; ++K) {
        const std::string log = dir.write("k" + std::to_string(K) + ".dat", idealLog(K, wane));
        for (const Combination& c : Allowed) {
            for (bool rotating : {false, true}) {
                SCOPED_TRACE("K " + std::to_string(K) + ", conditions " + std::to_string(c.yusen) + std::to_string(c.komi) +
                             std::to_string(c.shin) + (rotating ? ", rotating" : ""));
                const MainResult r = mill.run(log, c, rotating);
                ASSERT_TRUE(r.Selection.has_value());
                const TKidoriRecords& rec = *mill.records;
                const SelectionResult matched =
                    SelectPattern(rec.Log, rec.Patterns, rec.Zaishu, rec.SetJoken, true, EveryPatternFits);
                EXPECT_EQ(matched.KanwaEdt.find("心持"), std::string::npos) << matched.KanwaEdt;
                EXPECT_EQ(matched.KanwaEdt.find("込み"), std::string::npos) << matched.KanwaEdt;
                EXPECT_EQ(matched.KanwaEdt.find("径級"), std::string::npos) << matched.KanwaEdt;
                ASSERT_GE(rec.Patterns.Selected, 0) << mill.view.KanwaEdt;
                const int allowance = mill.view.KanwaEdt.find("心持") == std::string::npos ? c.shin : 3;
                auto placed = std::make_unique<TLog>(rec.Log);
                BuildAllowanceOutline(*placed, rec.SetJoken);
                EXPECT_TRUE(CheckPattern(*placed, rec.Zaishu, allowance,
                                         rec.Patterns.Pattern[static_cast<std::size_t>(rec.Patterns.Selected)],
                                         TablePatternTouch)
                                .Sound)
                    << "pattern " << rec.Patterns.Selected;
            }
        }
    }
}

namespace {

// Whether a pattern keeps the table's rules on a log of class K: every corner inside the circle
// of the class about the inscribed centre, and every member 12.5 mm clear of the centre unless it
// is of a kind the conditions let hold the pith and holds it 12.5 mm inside its edges.
bool keepsTheTableRules(const TPtn& p, const TZaishu& z, int K, int shin)
{
    const Real r = 5.0 * K;
    for (int i = 0; i < p.BuzaiNum; ++i) {
        const TBuzai& m = p.Buzai[static_cast<std::size_t>(i)];
        Real w = z[m.Zaishu].t, h = z[m.Zaishu].b;
        if (m.Muki == 1) std::swap(w, h);
        const Real x0 = m.X - w / 2, x1 = m.X + w / 2, y0 = m.Y - h / 2, y1 = m.Y + h / 2;
        for (Real x : {x0, x1})
            for (Real y : {y0, y1})
                if (x * x + y * y > r * r) return false;
        const Real dx = std::max({x0, 0.0, -x1}), dy = std::max({y0, 0.0, -y1});
        const bool mayHold = (m.Zaishu == 0 && shin % 2 == 1) || (m.Zaishu > 0 && shin >= 2);
        const bool holds = std::min({-x0, x1, -y0, y1}) >= 12.5;
        if (std::hypot(dx, dy) < 12.5 && !(mayHold && holds)) return false;
    }
    return true;
}

}  // namespace

TEST(ShippedTableCoverage, WhereTheGeneratorYieldsMoreItsPatternBreaksTheTableRules)
{
    Mill mill;
    ASSERT_TRUE(mill.started.ok) << mill.started.message;
    const TSettingPanel shipped = mill.controls.Panel;
    const Real wane = std::stod(shipped.MarumiEdt);
    NullCanvas canvas(494, 417);
    TXYImage image(canvas);
    TempDir dir;
    int compared = 0;
    for (int K = 24; K <= 60; ++K) {
        const std::string log = dir.write("k" + std::to_string(K) + ".dat", idealLog(K, wane));
        for (const Combination& c : Allowed) {
            for (bool rotating : {false, true}) {
                SCOPED_TRACE("K " + std::to_string(K) + ", conditions " + std::to_string(c.yusen) + std::to_string(c.komi) +
                             std::to_string(c.shin) + (rotating ? ", rotating" : ""));
                mill.controls.Panel = shipped;
                mill.controls.Panel.YusenZRG = c.yusen;
                mill.controls.Panel.KomiCB = c.komi == 1;
                mill.controls.Panel.ShinmochiRG = c.shin;
                mill.controls.Panel.MawashiCB = rotating;
                mill.records->Patterns.SelectedNo = 1;
                mill.records->Log.FilePath = log;
                const GenerationRun run = RunGeneration(*mill.records, mill.view, mill.controls, nullptr, image);
                ASSERT_TRUE(run.Display.Selection.has_value());
                const int selected = run.Display.Selection->Selected;
                ASSERT_GE(selected, 0);
                const TPatterns& p = mill.records->Patterns;
                const TPtn& work = p.Pattern[WorkPattern];
                if (!run.Generation || !run.Generation->Ok || work.BuzaiNum == 0) continue;
                ++compared;
                const Real table = PatternYield(mill.records->Log, mill.records->Zaishu,
                                                p.Pattern[static_cast<std::size_t>(selected)]).ofClass;
                const Real generated = PatternYield(mill.records->Log, mill.records->Zaishu, work).ofClass;
                if (generated > table) {
                    EXPECT_FALSE(keepsTheTableRules(work, mill.records->Zaishu, K, c.shin))
                        << "the generator finds " << generated << " %, the table " << table << " %";
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

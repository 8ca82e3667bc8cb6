/*
 * Drives Main, the display run of one log, against records, view texts and controls built in
 * memory. Window supplies a small pattern table, fixed conditions and a fixed clock, so that the
 * pattern chosen, the rotation and the file names can be worked out by hand. A test writes a log
 * into a temporary folder, adjusts controls or records, calls run, then compares the outcome, the
 * texts in the view and the state left in the records. Several tests reuse one Window to see what
 * an earlier run leaves behind, so the order of the calls within them matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/Arith.h"
#include "pipeline/Driver.h"
#include "pipeline/Generate.h"
#include "files/PatternFile.h"
#include "files/Settings.h"
#include "generation/SawingRule.h"
#include "pipeline/StartUp.h"
#include "plot/XYImage.h"
#include "selection/Marumi.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;

namespace {

// The three objects Main works on, kept together so that a test can change the controls before a
// run and inspect view and records after it. State carries over between runs on the same Window.
struct Window {
    std::unique_ptr<TKidoriRecords> records = std::make_unique<TKidoriRecords>();
    TKidoriView view;
    TKidoriControls controls;

    Window()
    {
        TZaishu& z = records->Zaishu;
        z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
        z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
        TPatterns& p = records->Patterns;
        p.YusenStr = {"正角", "平角24", "平角27"};
        p.SelectedNo = 1;
        for (int k = 0; k < 5; ++k) p.Kanwa[k] = {1, k};
        // One pattern per diameter class under the design conditions, wanting the pith at 90°:
        // two squares beside a band 30 mm wide along y, which keeps the pith margin from a pith
        // on the y axis (a square's corner 159 mm from the centre, inside a log of 320 mm).
        for (int k = 20; k < 60; ++k) {
            // Num counts the patterns in use, so class k lands at index k - 20: class 33 is
            // pattern 13. Tests rely on this when they name a pattern by its index or shorten the
            // table through Num.
            TPtn& ptn = p.Pattern[p.Num++];
            ptn.Keikyu = k;
            ptn.ShinDir = Pi / 2;
            ptn.Joken = {1, 1, 0, 1, 0, {}};
            ptn.BuzaiNum = 2;
            ptn.ZaishuNum = {2, 0, 0};
            // With the 130 mm size, each square reaches 65 mm to either side of x = -80 and x =
            // 80. That leaves the band from -15 to 15, and the far corner lies at sqrt(145² + 65²)
            // = 158.9 mm.
            ptn.Buzai[0] = {0, 0, -80, 0};
            ptn.Buzai[1] = {0, 0, 80, 0};
        }
        // A fixed clock makes the name of a renamed measuring file predictable. The month counts
        // from 0, so 11 is December, and the one-digit day, hour, minute and second show that the
        // name pads each to two digits.
        controls.LocalTime = [] {
            std::tm tm{};
            tm.tm_year = 2026 - 1900;
            tm.tm_mon = 11;
            tm.tm_mday = 2;
            tm.tm_hour = 9;
            tm.tm_min = 5;
            tm.tm_sec = 7;
            return tm;
        };
    }

    // The defaults are those of an ordinary display run with drawing. The tests that orient the
    // log by SetRotation pass ptn as true, and drawing as false leaves the pattern texts of the
    // view alone.
    MainResult run(const std::string& file, bool ptn = false, bool drawing = true)
    {
        return Main(*records, view, controls, file, ptn, drawing);
    }
};

// A round log of 300 mm top diameter with its pith 20 mm off the centre towards +x.
std::string roundLog(double magariR = 30)
{
    std::array<double, 72> r{};
    // The first 36 values describe one end and the last 36 the other, each in steps of 10°
    // starting at +x.
    for (int i = 0; i < 72; ++i) {
        const double t = (i % 36) * 10 * Pi / 180;
        // The radii start at the pith, not the centre. At the end with R = 160, direction 0° gives
        // 160 - 20 = 140 and 180° gives 160 + 20 = 180, together the 320 mm that the view shows as
        // 32.0 cm.
        const double R = i < 36 ? 160 : 180;
        // Distance from a point 20 mm right of the centre to a circle of radius R, direction t.
        r[static_cast<std::size_t>(i)] = -20 * std::cos(t) + std::sqrt(R * R - 400 * std::sin(t) * std::sin(t));
    }
    return test::logText(magariR, 1700, 3650, r);
}

}  // namespace

TEST(Driver, RunsThePipelineAndFillsTheTexts)
{
    TempDir dir;
    Window w;
    // Without bow the mean pith lies where the top end's does.
    const std::string path = dir.write("k1.dat", roundLog(0));
    const MainResult r = w.run(path);
    ASSERT_EQ(r.Outcome, MainOutcome::Done) << r.Message;
    EXPECT_EQ(w.view.Status[0], " 原木: k1.dat");
    EXPECT_EQ(w.view.StatusHint, " " + path + " ");
    EXPECT_EQ(w.view.Status[1], " 末口径: 32.0 (径級: 32)cm");
    EXPECT_EQ(w.records->Log.Keikyu, 32);
    EXPECT_EQ(w.records->Log.DataDir, dir.path());
    EXPECT_EQ(w.view.ShowExecPnl, "ooooo" "o");
    // The index is -1 when no pattern applies, so the texts checked below have a meaning only from
    // 0 upwards.
    ASSERT_GE(w.records->Patterns.Selected, 0);
    EXPECT_EQ(w.view.KanwaEdt, " 緩和条件： なし");
    EXPECT_EQ(w.view.KyodanEdt, " 鋸断数: 8回+0回") << "two members in separate columns";
    EXPECT_EQ(w.view.KakuteiEnabled, true);
    // The pith (+x, 0°) is turned towards 90° in whole 10° steps.
    EXPECT_EQ(w.view.KaitenCB, "原木回転(90度)");
    EXPECT_NEAR(w.records->Log.Rotation, Pi / 2, 1e-12);
    // A quarter turn takes the pith from about (20, 0) to about (0, 20), hence x near 0 and y well
    // above 15.
    EXPECT_NEAR(w.records->Log.Danmen[0][0].x, 0, 0.5);
    EXPECT_GT(w.records->Log.Danmen[0][0].y, 15);
    // rfind with position 0 tests for a prefix. Only the whole millimetres are fixed, and the
    // digits after the point may vary with rounding.
    EXPECT_EQ(w.view.Status[4].rfind(" 心ずれ: 20.", 0), 0u) << w.view.Status[4];
}

// The edit fields keep the values read from the file, while the log takes the sums: 30 - 5 = 25
// for the bow and 1700 + 100 = 1800 for its position.
TEST(Driver, BowCorrectionIsShownAsReadAndAppliedToTheLog)
{
    TempDir dir;
    Window w;
    w.controls.Correction[7] = "-5";   // MagariRAdd
    w.controls.Correction[6] = "100";  // MagariZAdd
    ASSERT_EQ(w.run(dir.write("k1.dat", roundLog(30))).Outcome, MainOutcome::Done);
    EXPECT_EQ(w.view.MagariREdt, "30");
    EXPECT_EQ(w.view.MagariZEdt, "1700");
    EXPECT_DOUBLE_EQ(w.records->Log.MagariR, 25);
    EXPECT_DOUBLE_EQ(w.records->Log.MagariZ, 1800);
}

TEST(Driver, OrientationChoices)
{
    TempDir dir;
    const std::string path = dir.write("k1.dat", roundLog());
    Window unticked;
    unticked.controls.KaitenCB = false;
    unticked.run(path);
    EXPECT_EQ(unticked.view.KaitenCB, "原木回転(0度)");
    EXPECT_EQ(unticked.records->Log.Rotation, 0.0);

    Window bowUp;
    // A caption that no run produces, so that the expected one can only come from this run,
    // although nothing is drawn.
    bowUp.view.KaitenCB = "something else";
    bowUp.run(path, true, false);
    EXPECT_EQ(bowUp.view.KaitenCB, "原木回転(0度)");
    EXPECT_EQ(bowUp.view.Status[3], TKidoriView().Status[3]) << "nothing drawn";

    Window pithUp;
    pithUp.records->Patterns.SetRotation = 4;
    pithUp.run(path, true, false);
    EXPECT_NEAR(pithUp.records->Log.Rotation, Pi / 2, 1e-6);
}

TEST(Driver, NoPatternFits)
{
    TempDir dir;
    Window w;
    // The log is of class 32, so shortening the table to its first three entries leaves nothing
    // near it. The relaxations are switched off as well, so that no eased condition can bring a
    // pattern in.
    w.records->Patterns.Num = 3;  // diameter classes 20..22 only
    for (auto& k : w.records->Patterns.Kanwa) k.Enabled = 0;
    w.run(dir.write("k1.dat", roundLog()));
    EXPECT_EQ(w.records->Patterns.Selected, -1);
    EXPECT_EQ(w.view.KaitenCB, "原木回転(0度)");
    EXPECT_EQ(w.view.Status[3], " 適用パターン: 該当なし");
    EXPECT_FALSE(w.view.KakuteiEnabled);
    // The label stays without a figure here, whereas the sawing count below keeps the text of a
    // fresh view.
    EXPECT_EQ(w.view.BudomariEdt, "歩留り: ");
    EXPECT_EQ(w.view.KyodanEdt, TKidoriView().KyodanEdt);
}

TEST(Driver, APatternWhoseMemberWouldHoldThePithOfThisLogIsNoCandidate)
{
    // The pith lies 20 mm right of the centre. Turned towards the patterns (90°), it lies in the
    // band between the two squares; left where it is, the right-hand square holds it.
    TempDir dir;
    const std::string path = dir.write("k1.dat", roundLog(0));
    // 320 mm and 5 % make 336 mm, whose whole centimetres give class 33, and 33 - 20 = 13 is the
    // index in the table.
    const int twoSquares = 13;  // class 33: 320 mm with the 5 % wane allowance
    struct Case {
        const char* what;
        bool turn;
        bool oneSquare;  // a second pattern of class 32: one square left of the centre
        int shown;       // -1: none; 0: the two squares; 1: the one square
        const char* kanwa;
    };
    // Unturned, the pith at x = 20 falls inside the right-hand square, which covers 15 to 145, and
    // lies 35 mm clear of the left-hand one, which ends at -15. Turned, it sits near x = 0, inside
    // the free band.
    const Case cases[] = {
        {"turned: the two squares keep the margin", true, true, 0, " 緩和条件： なし"},
        {"left unturned: the next candidate", false, true, 1, " 緩和条件： なし"},
        {"left unturned, no other pattern: the pith condition relaxed", false, false, 0,
         " 緩和条件： 平角  回し  心持 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window w;
        w.controls.KaitenCB = c.turn;
        TPatterns& p = w.records->Patterns;
        ASSERT_EQ(p.Pattern[twoSquares].Keikyu, 33);
        // Taken before the table grows, this is the index the appended pattern will get.
        const int oneSquare = p.Num;
        if (c.oneSquare) {
            TPtn& one = p.Pattern[p.Num++];
            // The copy keeps class and conditions. Lowering the member count to 1 leaves just the
            // square at x = -80 in force, and the count per timber kind must be lowered with it to
            // agree.
            one = p.Pattern[twoSquares];
            one.BuzaiNum = 1;
            one.ZaishuNum = {1, 0, 0};
        }
        ASSERT_EQ(w.run(path).Outcome, MainOutcome::Done);
        EXPECT_EQ(w.view.KanwaEdt, c.kanwa);
        EXPECT_EQ(p.Selected, c.shown == 0 ? twoSquares : oneSquare);
        const std::string shown = std::to_string(c.shown == 0 ? twoSquares : oneSquare);
        EXPECT_EQ(w.view.Status[3].rfind(" 適用パターン(" + shown + ")", 0), 0u) << w.view.Status[3];
        // What is shown keeps the rule on the log as drawn, under the allowance in force.
        const int allowance = c.shown == 0 && !c.turn ? 3 : 0;
        // The outline is built into a copy, so the log in the records stays as the run left it.
        auto placed = std::make_unique<TLog>(w.records->Log);
        BuildAllowanceOutline(*placed, w.records->SetJoken);
        // Stops before an index of -1 could reach outside the pattern array.
        ASSERT_GE(p.Selected, 0);
        EXPECT_TRUE(CheckPattern(*placed, w.records->Zaishu, allowance, p.Pattern[p.Selected], TablePatternTouch).Sound);
        // The counterpart of the check above: under the strict condition the two squares fail on
        // the unturned log, which is why another candidate or a relaxation had to be chosen.
        if (!c.turn) {
            EXPECT_FALSE(CheckPattern(*placed, w.records->Zaishu, 0, p.Pattern[twoSquares], TablePatternTouch).Sound)
                << "the right-hand square holds the pith";
        }
    }
}

TEST(Driver, FileNames)
{
    TempDir dir;
    Window w;
    dir.write("k2.dat", roundLog());
    EXPECT_EQ(w.run(dir.file("k2")).Outcome, MainOutcome::Done) << "a name without extension gets .dat";
    EXPECT_EQ(w.records->Log.FilePath, dir.file("k2.dat"));

    dir.write("k3.txt", roundLog());
    EXPECT_EQ(w.run(dir.file("k3.txt")).Outcome, MainOutcome::Done) << "another extension stays";

    // The view after the last good run. A missing file must change neither its texts nor the
    // current file path.
    const TKidoriView before = w.view;
    const MainResult missing = w.run(dir.file("none"));
    EXPECT_EQ(missing.Outcome, MainOutcome::MissingFile);
    EXPECT_EQ(missing.Message, "計測データ '" + dir.file("none.dat") + "' が見つかりません.");
    EXPECT_EQ(w.view.Status, before.Status);
    EXPECT_EQ(w.view.ShowExecPnl, before.ShowExecPnl);
    EXPECT_EQ(w.records->Log.FilePath, dir.file("k3.txt"));
}

TEST(Driver, FaultyFileKeepsThePreviousTexts)
{
    TempDir dir;
    Window w;
    w.run(dir.write("good.dat", roundLog()));
    const TKidoriView before = w.view;
    const std::string bad = dir.write("bad.dat", "x\r\ny\r\n30 1700 abc\r\n");
    const MainResult r = w.run(bad);
    EXPECT_EQ(r.Outcome, MainOutcome::FaultyFile);
    EXPECT_EQ(r.Message, "計測データ\r\n  '" + bad + "'\r\nに異常があります.\r\n(3 行目: 数値として読めない値 'abc')");
    EXPECT_EQ(w.view.ZaichoEdt, before.ZaichoEdt);
    EXPECT_EQ(w.view.Status, before.Status);
    EXPECT_EQ(w.records->Log.FilePath, bad) << "the faulty file is the current one";
}

TEST(Driver, MeasuredFileIsRenamedToItsTime)
{
    TempDir dir;
    Window w;
    w.records->Log.DataDir = dir.path();
    const std::string content = roundLog();
    // The mixed case shows that the measuring file's name is recognised whatever its letters'
    // case.
    const std::string measured = dir.write("Measured.DAT", content);
    const MainResult r = w.run(measured);
    ASSERT_EQ(r.Outcome, MainOutcome::Done) << r.Message;
    const std::string renamed = dir.file("20261202090507.dat");
    EXPECT_FALSE(std::filesystem::exists(measured));
    EXPECT_EQ(test::readFile(renamed), content);
    EXPECT_EQ(w.view.Status[0], " 原木: 20261202090507.dat");
    EXPECT_EQ(w.records->Log.FilePath, renamed);
}

TEST(Driver, RenameNeverOverwritesAnExistingFile)
{
    TempDir dir;
    Window w;
    w.records->Log.DataDir = dir.path();
    const std::string measured = dir.write("measured.dat", roundLog());
    // The fixed clock gives away the new name, so the clash can be laid in place before the run.
    const std::string existing = dir.write("20261202090507.dat", "kept");
    const MainResult r = w.run(measured);
    EXPECT_EQ(r.Outcome, MainOutcome::RenameRefused);
    EXPECT_NE(r.Message.find("20261202090507.dat"), std::string::npos) << r.Message;
    EXPECT_EQ(test::readFile(existing), "kept");
    EXPECT_TRUE(std::filesystem::exists(measured)) << "the user keeps the file";
}

TEST(Driver, ConversionErrorsReachTheCaller)
{
    TempDir dir;
    Window w;
    const std::string path = dir.write("k1.dat", roundLog());
    w.controls.Correction[0] = "abc";
    EXPECT_THROW(w.run(path), std::invalid_argument);
    // The first fault is put right, so the second exception can only come from the panel's field.
    w.controls.Correction[0] = "0";
    w.controls.Panel.MarumiEdt = "x";
    EXPECT_THROW(w.run(path), std::invalid_argument);
    EXPECT_EQ(w.view.Status[0], " 原木: k1.dat") << "the steps before the conditions have run";
}

TEST(Driver, ALogOrCorrectionBeyondAnyLogIsAFaultyFileNeverANumberThatIsNone)
{
    struct Case {
        const char* what;
        std::string log;
        std::array<std::string, 8> correction;
        bool faulty;
    };
    // The correction that changes nothing: entries 4 and 5 are factors and rest at 1.0, the others
    // are added and rest at 0.
    const std::array<std::string, 8> none = {"0", "0", "0", "0", "1.0", "1.0", "0", "0"};
    std::array<std::string, 8> hugeBow = none, hugeScale = none, hugeShift = none, slightBow = none;
    hugeBow[7] = "1e300";  // the bow that showed "-nan度"
    hugeScale[4] = "1e300";
    hugeShift[0] = "1e300";
    // Added to the bow of 30 this leaves 1e-9, tiny but not zero, which must still give ordinary
    // numbers.
    slightBow[7] = "-29.999999999";
    const Case cases[] = {
        {"ordinary", roundLog(), none, false},
        {"bow of a hair", roundLog(1e-300), none, false},
        {"bow correction 1e300", roundLog(), hugeBow, true},
        {"scale correction 1e300", roundLog(), hugeScale, true},
        {"pith shift 1e300", roundLog(), hugeShift, true},
        {"bow corrected to almost none", roundLog(), slightBow, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Window w;
        w.controls.Correction = c.correction;
        const std::string path = dir.write("log.dat", c.log);
        const MainResult r = w.run(path);
        if (c.faulty) {
            EXPECT_EQ(r.Outcome, MainOutcome::FaultyFile) << c.what;
            // Read well, but its shape cannot be derived: the fixed text alone.
            EXPECT_EQ(r.Message, "計測データ\r\n  '" + path + "'\r\nに異常があります.") << c.what;
            continue;
        }
        ASSERT_EQ(r.Outcome, MainOutcome::Done) << c.what;
        // A value that is no finite number would print as nan or inf, so the texts are searched
        // for both.
        for (const std::string* text : {&w.view.HenpeiEdt, &w.view.KaitenCB, &w.view.BudomariEdt, &w.view.Status[1],
                                        &w.view.Status[2], &w.view.Status[4]}) {
            EXPECT_EQ(text->find("nan"), std::string::npos) << c.what << ": " << *text;
            EXPECT_EQ(text->find("inf"), std::string::npos) << c.what << ": " << *text;
        }
    }
}

TEST(Driver, FolderNamesWithPointsAndJapaneseNames)
{
    TempDir dir;
    Window w;
    std::filesystem::create_directory(dir.file("原木.2026"));
    // A file with the bare name exists beside the .dat one, so the paths checked below show which
    // of the two was opened.
    dir.write("原木.2026/丸太", roundLog());
    dir.write("原木.2026/丸太.dat", roundLog());
    // The point in the folder's name is no extension of the file's.
    EXPECT_EQ(w.run(dir.file("原木.2026/丸太")).Outcome, MainOutcome::Done);
    EXPECT_EQ(w.records->Log.FilePath, dir.file("原木.2026/丸太.dat"));
    EXPECT_EQ(w.records->Log.DataDir, dir.file("原木.2026") + "/");
    EXPECT_EQ(w.view.Status[0], " 原木: 丸太.dat");
    // Any point in the file's own name counts, a leading one included.
    dir.write("原木.2026/.hidden", roundLog());
    EXPECT_EQ(w.run(dir.file("原木.2026/.hidden")).Outcome, MainOutcome::Done);
    EXPECT_EQ(w.records->Log.FilePath, dir.file("原木.2026/.hidden"));
}

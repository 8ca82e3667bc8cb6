/*
 * Checks that the options planning offers for a log are the candidates the display run finds under
 * each priority kind, and that volumes, conditions and the summary's text come out right. Shipped
 * does one start-up; options() then goes through LoadLogOptions and selectionUnder() through Main,
 * both on copies of the started records, so neither run can influence the other. The two results
 * are compared in one order, by kind and then by rank. The volume, priority and summary tests use
 * small hand-made values instead.
 */
#include <gtest/gtest.h>

#include <memory>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/StartUp.h"
#include "planning/PlanOptions.h"
#include "planning/PlanSummary.h"
#include "support/TempDir.h"

using namespace lumbrevia;

namespace {

// Ends in a slash so that file names can be appended directly.
const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// The shipped program folder started as the window starts, then the panel as given.
struct Shipped {
    // The records as start-up left them. Runs work on copies, so what a test sets here beforehand,
    // such as the pith condition, holds for each later call.
    std::unique_ptr<TKidoriRecords> start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;

    // The handler is bound to both the panel and the records, so start-up leaves the two in
    // agreement. The check is an EXPECT because the fatal ASSERT macros cannot be used in a
    // constructor.
    Shipped()
    {
        SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
        const StartUpResult r =
            StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        EXPECT_TRUE(r.ok) << r.message;
    }

    TLogOptions options(const std::string& file) const
    {
        auto records = std::make_unique<TKidoriRecords>(*start);
        return LoadLogOptions(*records, controls, file);
    }

    // The display run with the user having chosen priority kind in the panel, unturned.
    SelectionResult selectionUnder(const std::string& file, int kind) const
    {
        auto records = std::make_unique<TKidoriRecords>(*start);
        TKidoriControls c = controls;
        c.KaitenCB = false;
        // Bound to the copies, not to the members, so that choosing a kind changes this run's
        // panel and conditions together and leaves the fixture as it was.
        SettingsHandler handler(c.Panel, records->SetJoken, &records->Log);
        handler.SetYusenZRG(kind);
        TKidoriView view;
        const MainResult run = Main(*records, view, c, file, false, false);
        EXPECT_EQ(run.Outcome, MainOutcome::Done);
        // Candidates are pattern numbers, not pointers, so they can still be looked up in start
        // after the copied records are gone.
        return *run.Selection;
    }
};

struct PanelCase {
    int yusen;
    bool komi;
    int shinmochi;
};

}  // namespace

TEST(PlanOptions, AreTheCandidatesOfTheDisplayRunUnderEachPriorityKind)
{
    // Starting panels the settings file could leave, each consistent with its rules.
    const PanelCase panels[] = {{1, true, 0}, {1, true, 3}, {2, false, 2}, {0, false, 1}, {2, true, 1}, {1, false, 0}};
    // Counts the panel and log pairs for which kind 1 yields candidates. Were it to stay 0, the
    // comparisons for that kind would have passed without comparing anything.
    int flatOnlyLogs = 0;
    for (const PanelCase& pc : panels) {
        Shipped s;
        s.controls.Panel.YusenZRG = pc.yusen;
        s.controls.Panel.KomiCB = pc.komi;
        s.controls.Panel.ShinmochiRG = pc.shinmochi;
        // Writing the panel fields directly goes round the handler, so the pith condition in the
        // records has to be set to match by hand.
        s.start->SetJoken.Shinmochi = pc.shinmochi;
        for (int n = 1; n <= 5; ++n) {
            const std::string file = ProgramDir + "kara0" + std::to_string(n) + ".dat";
            const TLogOptions got = s.options(file);
            ASSERT_TRUE(got.Ok) << got.Error;
            // Runs on across the kinds and is not reset: if kind 0 has three candidates they are
            // options 0 to 2, and kind 1 starts at option 3.
            std::size_t at = 0;
            for (int kind = 0; kind < PlanKinds; ++kind) {
                const SelectionResult sel = s.selectionUnder(file, kind);
                for (std::size_t r = 0; r < sel.Candidates.size(); ++r, ++at) {
                    ASSERT_LT(at, got.Options.size());
                    const TPlanOption& o = got.Options[at];
                    const TPtn& ptn = s.start->Patterns.Pattern[static_cast<std::size_t>(sel.Candidates[r])];
                    EXPECT_EQ(o.Pattern, sel.Candidates[r]) << file << " kind " << kind << " rank " << r + 1;
                    EXPECT_EQ(o.Priority, kind);
                    EXPECT_EQ(o.Rank, static_cast<int>(r) + 1);
                    EXPECT_EQ(o.Members, ptn.ZaishuNum);
                    EXPECT_GT(o.Volume, 0.0);
                }
                if (kind == pc.yusen) {
                    // Sawing log by log takes the first candidate of the panel's own priority.
                    if (sel.Candidates.empty()) {
                        EXPECT_EQ(got.Greedy, -1);
                    } else {
                        ASSERT_GE(got.Greedy, 0);
                        EXPECT_EQ(got.Options[static_cast<std::size_t>(got.Greedy)].Pattern, sel.Selected);
                    }
                }
                if (kind == 1 && !sel.Candidates.empty()) ++flatOnlyLogs;
            }
            // Catches surplus options at the end, which the loop above would not visit.
            EXPECT_EQ(at, got.Options.size()) << file;
        }
    }
    EXPECT_GT(flatOnlyLogs, 0);
}

TEST(PlanOptions, ThePriorityChangesTheOtherConditionsAsThePanelDoes)
{
    struct Case {
        PanelCase from;
        int kind;
        bool komi;
        int shinmochi;
    };
    const Case cases[] = {
        {{1, true, 3}, 0, false, 1},   // 正角 unticks 正角込み, 両方 becomes 正角
        {{2, true, 2}, 0, false, 0},   // 平角 becomes 不可
        {{0, false, 1}, 1, false, 0},  // a flat beam without squares mixed in: 正角 becomes 不可
        {{1, true, 3}, 2, true, 3},    // between the flat beams nothing changes
        {{1, false, 2}, 2, false, 2},
    };
    for (const Case& c : cases) {
        TSettingPanel panel;
        panel.YusenZRG = c.from.yusen;
        panel.KomiCB = c.from.komi;
        panel.ShinmochiRG = c.from.shinmochi;
        TJoken inForce;
        // PanelForPriority takes the conditions in force as well as the panel, so they are first
        // derived from the same panel.
        ReadConditions(panel, nullptr, inForce);
        const TSettingPanel p = PanelForPriority(panel, inForce, c.kind);
        EXPECT_EQ(p.YusenZRG, c.kind);
        EXPECT_EQ(p.KomiCB, c.komi) << c.from.yusen << " to " << c.kind;
        EXPECT_EQ(p.ShinmochiRG, c.shinmochi) << c.from.yusen << " to " << c.kind;
        EXPECT_TRUE(ConditionsAllowed(p.YusenZRG, p.KomiCB, p.ShinmochiRG));
    }
}

TEST(PlanOptions, SawnVolumeIsTheMembersSectionTimesTheLength)
{
    TZaishu z;
    // The volume uses the third and fourth numbers. The first pair is larger, so taking the wrong
    // pair would change the result.
    z[0] = {132.5, 132.5, 130, 130, 120, 120, 0};
    z[1] = {132.5, 257.5, 130, 255, 120, 240, 0};
    z[-1] = {132.5, 265, 130, 262.5, 0, 0, 0};
    TPtn ptn;
    ptn.BuzaiNum = 3;
    ptn.ZaishuNum = {2, 1, 0};
    ptn.Buzai[0] = {0, 0, 0, 0};
    ptn.Buzai[1] = {0, 1, 0, 0};
    ptn.Buzai[2] = {1, 0, 0, 0};
    // (2 × 130 × 130 + 130 × 255) mm² × 4000 mm
    EXPECT_DOUBLE_EQ(SawnVolume(ptn, z, 4000), 0.2678);
    TLog log;
    log.Zaicho = 4000;
    // Pattern, priority and rank are three different numbers, so arguments passed on in the wrong
    // order would show.
    const TPlanOption o = OptionFor(ptn, 7, 2, 3, z, log);
    EXPECT_EQ(o.Pattern, 7);
    EXPECT_EQ(o.Priority, 2);
    EXPECT_EQ(o.Rank, 3);
    EXPECT_EQ(o.Members, (std::array<int, 3>{2, 1, 0}));
    // A composite member counts with its whole sawn section.
    ptn.BuzaiNum = 1;
    // Kind -1 is the composite. ZaishuNum still says two and one, so the result also shows that
    // the volume goes by the member list and not by those counts.
    ptn.Buzai[0] = {-1, 0, 0, 0};
    EXPECT_DOUBLE_EQ(SawnVolume(ptn, z, 2000), 130 * 262.5 * 2000 / 1e9);
    // The first member is still filled in; the count alone decides that nothing is added.
    ptn.BuzaiNum = 0;
    EXPECT_EQ(SawnVolume(ptn, z, 2000), 0.0);
}

TEST(PlanOptions, AMissingOrFaultyLogHasNone)
{
    Shipped s;
    const TLogOptions missing = s.options(ProgramDir + "no-such-log.dat");
    EXPECT_FALSE(missing.Ok);
    EXPECT_EQ(missing.Error, "計測データ '" + ProgramDir + "no-such-log.dat' が見つかりません.");
    EXPECT_TRUE(missing.Options.empty());
    EXPECT_EQ(missing.Greedy, -1);

    lumbrevia::test::TempDir dir;
    // The first two lines are free text; the fault is abc on the third, where a number belongs.
    const TLogOptions faulty = s.options(dir.write("faulty.dat", "x\r\ny\r\n30 1700 abc\r\n"));
    EXPECT_FALSE(faulty.Ok);
    EXPECT_FALSE(faulty.Error.empty());
    EXPECT_TRUE(faulty.Options.empty());
}

TEST(PlanSummary, SetsThePlanBesideSawingLogByLog)
{
    TLogOptions a;
    a.File = "/yard/a.dat";
    a.Ok = true;
    // An option is pattern, priority, rank, members by kind and volume. WorkPattern stands for a
    // generated pattern, which the summary shows by a word instead of a number.
    a.Options = {{22, 0, 1, {3, 0, 0}, 0.185}, {24, 1, 1, {1, 1, 0}, 0.2}, {WorkPattern, 1, 1, {0, 2, 0}, 0.19}};
    a.Greedy = 1;
    TLogOptions b = a;
    b.File = "b.dat";
    TLogOptions bad;
    bad.File = "c.dat";
    bad.Error = "計測データ 'c.dat' が見つかりません.";
    const std::vector<TLogOptions> logs = {a, b, bad};
    std::vector<std::vector<TPlanOption>> options = {a.Options, b.Options, {}};
    TPlan plan;
    // Indexes into each log's options, with -1 for a log that has none. Options 0 and 2 add up to
    // {3, 2, 0}, one short of the target {3, 3, 0}, and 0.185 + 0.19 = 0.375 m³.
    plan.Chosen = {0, 2, -1};
    plan.Figures = PlanFigures(options, plan.Chosen, {3, 3, 0});
    plan.Optimal = true;
    // Taking option 1 twice gives {2, 2, 0}: two short, but 0.400 m³. The plan thus wins on
    // shortage while losing 0.025 m³, which the last line has to show with its sign.
    const TPlanFigures greedy = PlanFigures(options, {1, 1, -1}, {3, 3, 0});
    const TPlanSummary s = SummarizePlan(logs, plan, greedy, {3, 3, 0});
    ASSERT_EQ(s.Rows.size(), 3u);
    for (const auto& row : s.Rows) EXPECT_EQ(row.size(), s.Heads.size());
    EXPECT_EQ(s.Rows[0], (std::vector<std::string>{"1", "a.dat", "22（正角優先 1位）", "3", "0", "0", "0.185",
                                                   "24（平角24優先 1位）", "0.200", "変更"}));
    EXPECT_EQ(s.Rows[1][2], "自動生成");
    EXPECT_EQ(s.Rows[2][2], "なし");
    EXPECT_EQ(s.Rows[2].back(), bad.Error);
    ASSERT_EQ(s.Lines.size(), 6u);
    EXPECT_EQ(s.Lines[0], "目標: 正角 3 本，平角24cm 3 本，平角27cm 0 本");
    EXPECT_EQ(s.Lines[1], ObjectiveText);
    EXPECT_EQ(s.Lines[2], "計画: 正角 3 本，平角24cm 2 本，平角27cm 0 本　不足 1 本　材積 0.375 m³（最適）");
    // One of three missing is 33.3%. The third kind has a target of 0 and shows 0.0% instead of a
    // division by zero.
    EXPECT_EQ(s.Lines[3], "目標に対する不足の割合: 正角 0.0%，平角24cm 33.3%，平角27cm 0.0%");
    EXPECT_EQ(s.Lines[4], "1本ずつ: 正角 2 本，平角24cm 2 本，平角27cm 0 本　不足 2 本　材積 0.400 m³");
    EXPECT_EQ(s.Lines[5], "計画の得: 不足 1 本減，材積 -0.025 m³");

    // A plan stopped at a limit is not called optimal: the bound and the time instead.
    plan.Optimal = false;
    plan.Bound = 0.4;
    // 61.25 lies exactly halfway between two tenths and is expected as 61.2, not 61.3.
    plan.Seconds = 61.25;
    EXPECT_EQ(SummarizePlan(logs, plan, greedy, {3, 3, 0}).Lines[2],
              "計画: 正角 3 本，平角24cm 2 本，平角27cm 0 本　不足 1 本　材積 0.375 m³（最適とは限りません: 材積の上界 "
              "0.400 m³，探索 61.2 秒）");
}

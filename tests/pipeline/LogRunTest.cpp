// One log as both front ends run it: the display run, the work steps, and 採用 or 破棄.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/PatternFile.h"
#include "files/Settings.h"
#include "pipeline/LogRun.h"
#include "pipeline/StartUp.h"
#include "plot/XYImage.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;

namespace {

const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

struct Shipped {
    std::unique_ptr<TKidoriRecords> start = std::make_unique<TKidoriRecords>();
    TKidoriControls controls;

    Shipped()
    {
        TXYImage::ResetSharedState();
        TXYImage::RedirectJwc(std::string());
        SettingsHandler handler(controls.Panel, start->SetJoken, &start->Log);
        const StartUpResult s =
            StartUp(*start, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        if (!s.ok) throw std::runtime_error(s.message);
    }
    ~Shipped() { TXYImage::ResetSharedState(); }
};

// The view shows what the records hold: the texts of the pattern shown, computed afresh.
void expectViewOfRecords(TKidoriRecords& r, const TKidoriView& view)
{
    TPatterns patterns = r.Patterns;
    const ResultTexts t = ResultTextsFor(r.Patterns.Selected, r.Log, r.Zaishu, patterns);
    EXPECT_EQ(view.Status[3], t.Status3);
    if (t.BudomariEdt) {
        EXPECT_EQ(view.BudomariEdt, *t.BudomariEdt);
    }
    if (t.KyodanEdt) {
        EXPECT_EQ(view.KyodanEdt, *t.KyodanEdt);
    }
    if (t.KimawashiEdt) {
        EXPECT_EQ(view.KimawashiEdt, *t.KimawashiEdt);
    }
}

}  // namespace

// A work step adopted leaves the work pattern shown, with its own texts in the view, whichever
// steps ran before it; the step records the relaxation text and yield of its adoption.
TEST(LogRun, AnAdoptedStepIsWhatTheRecordsAndTheViewShow)
{
    Shipped s;
    struct Case {
        bool generate, optimise;
    };
    for (const std::string sample : {"kara01.dat", "kara03.dat", "kara05.dat"}) {
        for (const Case c : {Case{true, false}, Case{false, true}, Case{true, true}}) {
            SCOPED_TRACE(sample + (c.generate ? " generate" : "") + (c.optimise ? " optimise" : ""));
            auto r = std::make_unique<TKidoriRecords>(*s.start);
            TKidoriView view;
            LogRunOptions options;
            options.Generate = c.generate;
            options.Optimise = c.optimise;
            int displayed = -2, searched = 0;
            LogRunHooks hooks;
            hooks.Displayed = [&](TKidoriRecords& records, const TKidoriView&, const MainResult&) {
                displayed = records.Patterns.Selected;
            };
            hooks.Searched = [&](const TKidoriRecords&, const WorkStep&) { ++searched; };
            const LogRun run = RunLog(*r, view, s.controls, ProgramDir + sample, options, nullptr, hooks);
            ASSERT_TRUE(run.Done());
            EXPECT_EQ(displayed, run.Displayed);
            ASSERT_EQ(run.Steps.size(), static_cast<std::size_t>(c.generate + c.optimise));
            EXPECT_EQ(searched, static_cast<int>(run.Steps.size()));
            const WorkStep& last = run.Steps.back();
            EXPECT_EQ(last.Origin, c.optimise ? ResultOrigin::Optimised : ResultOrigin::Generated);
            ASSERT_TRUE(last.Adopted);
            EXPECT_EQ(run.Shown, last.Origin);
            EXPECT_EQ(r->Patterns.Selected, WorkPattern);
            EXPECT_EQ(view.Status[3], last.Adopted->Status3);
            EXPECT_EQ(view.KanwaEdt, last.KanwaEdt);
            EXPECT_EQ(view.BudomariEdt, *last.Adopted->BudomariEdt);
            EXPECT_EQ(r->Patterns.Pattern[WorkPattern].Budomari, last.Budomari);
            expectViewOfRecords(*r, view);
        }
    }
}

// A 62 cm log that no pattern of the table suits: with the fallback the optimised layout is
// adopted and marked as such; without it the display run stands.
TEST(LogRun, TheFallbackServesALogBeyondTheTable)
{
    Shipped s;
    test::TempDir dir;
    const std::string big = dir.write("big62.dat", test::logText(20, 1800, 3650, test::circleRadii(312, 330)));
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback);
        auto r = std::make_unique<TKidoriRecords>(*s.start);
        TKidoriView view;
        LogRunOptions options;
        options.FallbackOptimise = fallback;
        const LogRun run = RunLog(*r, view, s.controls, big, options, nullptr);
        ASSERT_TRUE(run.Done());
        EXPECT_EQ(r->Log.Keikyu, 62);
        EXPECT_EQ(run.Displayed, NoPattern);
        if (!fallback) {
            EXPECT_TRUE(run.Steps.empty());
            EXPECT_EQ(run.Shown, ResultOrigin::Table);
            EXPECT_EQ(view.Status[3], " 適用パターン: 該当なし");
            continue;
        }
        ASSERT_EQ(run.Steps.size(), 1u);
        EXPECT_TRUE(run.Steps[0].Fallback);
        EXPECT_TRUE(run.Steps[0].Ok);
        ASSERT_TRUE(run.Steps[0].Adopted);
        EXPECT_EQ(run.Shown, ResultOrigin::Optimised);
        EXPECT_GT(r->Patterns.Pattern[WorkPattern].BuzaiNum, 0);
        expectViewOfRecords(*r, view);
    }
    // A log the table serves is never optimised for the fallback.
    auto r = std::make_unique<TKidoriRecords>(*s.start);
    TKidoriView view;
    LogRunOptions options;
    options.FallbackOptimise = true;
    const LogRun run = RunLog(*r, view, s.controls, ProgramDir + "kara01.dat", options, nullptr);
    EXPECT_GE(run.Displayed, 0);
    EXPECT_TRUE(run.Steps.empty());
}

// 破棄, and 採用 of a work pattern without members, leave the records and the view those of the
// display run alone.
TEST(LogRun, DiscardingLeavesTheDisplayRun)
{
    Shipped s;
    auto displayOnly = std::make_unique<TKidoriRecords>(*s.start);
    TKidoriView displayView;
    ASSERT_EQ(Main(*displayOnly, displayView, s.controls, ProgramDir + "kara02.dat", false, true).Outcome,
              MainOutcome::Done);

    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        auto r = std::make_unique<TKidoriRecords>(*s.start);
        TKidoriView view;
        LogRunOptions options;
        options.Generate = true;
        ASSERT_TRUE(RunLog(*r, view, s.controls, ProgramDir + "kara02.dat", options, nullptr).Done());
        if (empty) r->Patterns.Pattern[WorkPattern].BuzaiNum = 0;
        const Settlement settled = SettleWorkPattern(*r, view, s.controls, empty, nullptr);
        EXPECT_FALSE(settled.Adopted);
        ASSERT_TRUE(settled.Redisplay);
        EXPECT_EQ(settled.Redisplay->Outcome, MainOutcome::Done);
        EXPECT_EQ(r->Patterns.Selected, displayOnly->Patterns.Selected);
        // The generator's allowance outline, past the envelope, stays as the generation left it.
        TLog expected = displayOnly->Log;
        const std::size_t allowance = static_cast<std::size_t>(expected.LNum + 2);
        expected.Danmen[allowance] = r->Log.Danmen[allowance];
        EXPECT_TRUE(r->Log == expected);
        EXPECT_EQ(view.Status, displayView.Status);
        EXPECT_EQ(view.BudomariEdt, displayView.BudomariEdt);
        EXPECT_EQ(view.KanwaEdt, displayView.KanwaEdt);
        EXPECT_EQ(view.KaitenCB, displayView.KaitenCB);
    }
}

// What 最適化 would give a log beyond the table, found without touching the records shown.
TEST(LogRun, OptimisationBeyondTheTableLeavesTheRecords)
{
    Shipped s;
    test::TempDir dir;
    const std::string big = dir.write("big62.dat", test::logText(20, 1800, 3650, test::circleRadii(312, 330)));
    auto r = std::make_unique<TKidoriRecords>(*s.start);
    TKidoriView view;
    ASSERT_TRUE(RunLog(*r, view, s.controls, big, {}, nullptr).Done());
    const auto before = std::make_unique<TKidoriRecords>(*r);
    const std::optional<BeyondTheTable> found = OptimiseBeyondTheTable(*r, s.controls);
    ASSERT_TRUE(found);
    EXPECT_GT(found->Members, 0);
    EXPECT_GT(found->Budomari, 0);
    EXPECT_TRUE(*r == *before);
    EXPECT_EQ(BeyondTheTableText(found).rfind("最適化なら " + std::to_string(found->Members) + " 本，歩留り ", 0), 0u);
    EXPECT_EQ(BeyondTheTableText(std::nullopt), "最適化でも木取りなし");

    // A log of a metre, whose best layout of squares holds more members than a pattern: the
    // reason is said, and the records shown are kept.
    const std::string huge = dir.write("huge.dat", test::logText(20, 1800, 3650, test::circleRadii(520, 540)));
    auto h = std::make_unique<TKidoriRecords>(*s.start);
    h->SetJoken.YusenZaishu = 0;
    h->SetJoken.Komi = 0;
    ASSERT_TRUE(RunLog(*h, view, s.controls, huge, {}, nullptr).Done());
    const auto shown = std::make_unique<TKidoriRecords>(*h);
    const std::optional<BeyondTheTable> refused = OptimiseBeyondTheTable(*h, s.controls);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Members, 0);
    EXPECT_NE(BeyondTheTableText(refused).find("木取りは 20 本まで"), std::string::npos) << BeyondTheTableText(refused);
    EXPECT_TRUE(*h == *shown);
}

/*
 * Exercises the generator as the main window uses it: start-up on the shipped files, generation
 * into the work pattern, then adoption of that pattern as the result. Window.generate sets the
 * file path in the records and calls RunGeneration, whose result carries the display run, the
 * orientation and, when it got that far, the generation itself. The tests then read the work
 * pattern from the records, since generation writes there and adoption makes it the selected one.
 * TXYImage has state shared by all images, so each Window resets it on both ends of its life.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "analysis/Rotation.h"
#include "files/PatternFile.h"
#include "generation/SawingRule.h"
#include "pipeline/Generate.h"
#include "pipeline/StartUp.h"
#include "plot/Canvas.h"
#include "plot/XYImage.h"
#include "support/LogText.h"
#include "support/TempDir.h"

using namespace lumbrevia;

namespace {

// Ends in a slash because file names are appended to it directly.
const std::string ProgramDir = std::string(LUMBREVIA_PROGRAM_DIR) + "/";

// The main window after start-up on the shipped files, with its surface and the generator's.
struct Window {
    std::unique_ptr<TKidoriRecords> records = std::make_unique<TKidoriRecords>();
    TKidoriView view;
    TKidoriControls controls;
    // The canvases stand before the images built on them: members are constructed in the order
    // declared and destroyed in reverse.
    NullCanvas mainCanvas{1122, 794}, genCanvas{494, 417};
    TXYImage mainImage{mainCanvas}, genImage{genCanvas};

    Window()
    {
        // Clears what an earlier Window left. This is needed here as well as in the destructor,
        // which does not run when the constructor throws.
        TXYImage::ResetSharedState();
        TXYImage::RedirectJwc(std::string());
        // The handler is tied to this window's panel, conditions and log, so the settings read at
        // start-up land in the objects the tests use.
        SettingsHandler handler(controls.Panel, records->SetJoken, &records->Log);
        const StartUpResult s =
            StartUp(*records, handler, ProgramDir, ProgramDir + SettingsFileName, ProgramDir + PatternFileName);
        // A constructor cannot use ASSERT, which returns from its function, so a failed start-up
        // is thrown and fails the test.
        if (!s.ok) throw std::runtime_error(s.message);
    }
    ~Window() { TXYImage::ResetSharedState(); }

    GenerationRun generate(const std::string& sample)
    {
        // A bare name such as kara01.dat is looked up in the program folder, while anything with a
        // slash, like the log written to a temporary folder, is taken as a path already.
        records->Log.FilePath = sample.find('/') == std::string::npos ? ProgramDir + sample : sample;
        return RunGeneration(*records, view, controls, &mainImage, genImage);
    }
    const TPtn& work() const { return records->Patterns.Pattern[WorkPattern]; }
};

}  // namespace

TEST(Generate, AdoptingTheWorkPatternMakesItTheResult)
{
    struct Case {
        const char* sample;
        const char* kanwa;
    };
    // kara01 has 344 mm with allowance, kara05 516.
    for (const Case& c : {Case{"kara01.dat", " 緩和条件： 回し"}, Case{"kara05.dat", " 緩和条件： なし"}}) {
        Window w;
        const GenerationRun run = w.generate(c.sample);
        ASSERT_EQ(run.Display.Outcome, MainOutcome::Done);
        ASSERT_EQ(run.Oriented.Outcome, MainOutcome::Done);
        ASSERT_TRUE(run.Generation);
        ASSERT_TRUE(run.Generation->Ok) << c.sample;
        ASSERT_GT(w.work().BuzaiNum, 0);
        // Whole centimetres, rounded down: 344 mm gives class 34 and 516 mm gives class 51.
        EXPECT_EQ(w.work().Keikyu, static_cast<int>(w.records->Log.KeiVAlw / 10));

        const std::optional<ResultTexts> texts = AdoptWorkPattern(*w.records, w.view, &w.mainImage);
        ASSERT_TRUE(texts) << c.sample;
        EXPECT_EQ(w.records->Patterns.Selected, WorkPattern);
        EXPECT_EQ(w.view.KanwaEdt, c.kanwa);
        EXPECT_EQ(w.view.Status[3].rfind(" 適用パターン(255): 径級 ", 0), 0u) << w.view.Status[3];
        ASSERT_TRUE(texts->BudomariEdt);
        EXPECT_EQ(w.view.BudomariEdt, *texts->BudomariEdt);
        EXPECT_GT(w.work().Budomari, 0);
        // The texts alone, without a drawing, are the same.
        TKidoriView alone;
        // Adopting twice is allowed, and the second time goes into a fresh view with no image.
        // Equal texts show that they come from the records and not from the drawing.
        const std::optional<ResultTexts> again = AdoptWorkPattern(*w.records, alone, nullptr);
        ASSERT_TRUE(again);
        EXPECT_EQ(alone.BudomariEdt, w.view.BudomariEdt);
        EXPECT_EQ(alone.KyodanEdt, w.view.KyodanEdt);
        EXPECT_EQ(alone.KimawashiEdt, w.view.KimawashiEdt);
    }
}

TEST(Generate, AFailedGenerationLeavesNothingToAdopt)
{
    Window w;
    // kara02 under the shipped settings: no first member can be placed.
    const GenerationRun run = w.generate("kara02.dat");
    ASSERT_TRUE(run.Generation);
    EXPECT_FALSE(run.Generation->Ok);
    EXPECT_EQ(run.Generation->Messages.size(), 2u);
    EXPECT_EQ(w.work().BuzaiNum, 0);
    // Taken after the failed generation, so that the comparison covers the refused adoption alone.
    const TKidoriView before = w.view;
    const int selected = w.records->Patterns.Selected;
    EXPECT_FALSE(AdoptWorkPattern(*w.records, w.view, &w.mainImage));
    EXPECT_EQ(w.view.KanwaEdt, before.KanwaEdt);
    EXPECT_EQ(w.view.Status[3], before.Status[3]);
    EXPECT_EQ(w.records->Patterns.Selected, selected);
}

TEST(Generate, TheLogIsOrientedBySetRotationBeforeGenerating)
{
    for (int setRotation : {0, 2, 3, 4}) {
        Window w;
        w.records->Patterns.SetRotation = setRotation;
        const GenerationRun run = w.generate("kara04.dat");
        ASSERT_TRUE(run.Generation);
        // The expected angle is computed from the log as the run left it, so this holds the
        // orientation step to the same rule that RotationForSetting applies.
        EXPECT_DOUBLE_EQ(w.records->Log.Rotation, RotationForSetting(w.records->Log, setRotation)) << setRotation;
        ASSERT_TRUE(run.Generation->Caption);
        const TRotateCaption expected = UpdateRotateCaption(w.records->Log, w.records->Patterns);
        EXPECT_EQ(run.Generation->Caption->RotateBtn, expected.RotateBtn);
        // Items is indexed by the setting itself, which ties the button's text to the chosen
        // entry.
        EXPECT_EQ(run.Generation->Caption->RotateBtn, "原木回転: " + expected.Items[setRotation]);
    }
}

TEST(Generate, RotatingSawingOnlyForLargeLogsWithTheCheckBox)
{
    // kara05 (516 mm with allowance) gets rows with 回し挽き ticked, columns without.
    for (bool mawashi : {true, false}) {
        Window w;
        w.controls.Panel.MawashiCB = mawashi;
        const GenerationRun run = w.generate("kara05.dat");
        // The optional is tested first, so Ok is read only when a generation took place.
        ASSERT_TRUE(run.Generation && run.Generation->Ok);
        EXPECT_EQ(run.Generation->RowsPlaced, mawashi);
        // The work pattern records the conditions it was made under, so a later reader of the
        // pattern does not depend on the panel.
        EXPECT_EQ(w.work().Joken.Mawashi, mawashi ? 1 : 0);
        EXPECT_EQ(w.work().Joken.YusenZaishu, w.records->SetJoken.YusenZaishu);
        EXPECT_EQ(w.work().Joken.Shinmochi, w.records->SetJoken.Shinmochi);
    }
}

TEST(Generate, AMissingLogStopsBeforeGenerating)
{
    Window w;
    // A good run first, so that there is a work pattern whose survival can be checked after the
    // missing file.
    w.generate("kara01.dat");
    const int pieces = w.work().BuzaiNum;
    const GenerationRun run = w.generate("no-such-log.dat");
    EXPECT_EQ(run.Display.Outcome, MainOutcome::MissingFile);
    EXPECT_FALSE(run.Generation);
    EXPECT_EQ(w.work().BuzaiNum, pieces);
}

// Every layout the generator proposes can be sawn: its members inside the allowance outline,
// apart by the kerf, clear of the piths where their kind may not hold one. Among the cases, the
// shipped kara03 under the shipped settings, and a round log of class 43 with 平角24cm first,
// 心持ち 不可 and 回し挽き, whose rows once lay a turned beam across the standing one.
TEST(Generate, EveryGeneratedLayoutCanBeSawn)
{
    test::TempDir dir;
    const std::string round = dir.write("round43.dat", test::logText(0, 1500, 3650, test::circleRadii(207, 209)));
    {
        Window w;
        const GenerationRun run = w.generate("kara03.dat");
        ASSERT_TRUE(run.Generation && run.Generation->Ok);
        EXPECT_TRUE(CheckPattern(w.records->Log, w.records->Zaishu, w.records->SetJoken.Shinmochi, w.work()).Sound);
    }
    struct Conditions {
        int yusen, komi, shin;
    };
    // Twelve sets of conditions, each run on five logs, with and without rotating sawing and under
    // two rotations, make 240 generations.
    const Conditions table[] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 2}, {2, 0, 0}, {2, 0, 2},
                                {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {2, 1, 0}, {2, 1, 3}};
    int generated = 0;
    for (const std::string& log : {round, std::string("kara01.dat"), std::string("kara03.dat"),
                                   std::string("kara04.dat"), std::string("kara05.dat")})
        for (const Conditions& c : table)
            for (bool mawashi : {true, false})
                for (int rotation : {0, 2}) {
                    // A new start-up for each combination, so that no layout or setting of the
                    // previous one can influence the next.
                    Window w;
                    w.controls.Panel.YusenZRG = c.yusen;
                    w.controls.Panel.KomiCB = c.komi == 1;
                    w.controls.Panel.ShinmochiRG = c.shin;
                    w.controls.Panel.MawashiCB = mawashi;
                    w.records->Patterns.SetRotation = rotation;
                    const GenerationRun run = w.generate(log);
                    ASSERT_TRUE(run.Generation);
                    // Some combinations have no layout, which is a valid answer. Only layouts that
                    // were produced are judged.
                    if (!run.Generation->Ok) continue;
                    generated += w.work().BuzaiNum > 0;
                    // Judged under the pith condition in the records after the run, the one the
                    // layout was generated for.
                    const LayoutSoundness s =
                        CheckPattern(w.records->Log, w.records->Zaishu, w.records->SetJoken.Shinmochi, w.work());
                    EXPECT_TRUE(s.Sound) << log << " " << c.yusen << c.komi << c.shin << " mawashi " << mawashi
                                         << " rotation " << rotation;
                    // Members may touch the outline, so the clearance may fall below zero by less
                    // than the tolerance.
                    EXPECT_GT(s.Clearance, -OutlineTouch);
                }
    // Keeps the test from passing emptily: if most generations failed, the checks above would
    // hardly ever run.
    EXPECT_GT(generated, 100);
}

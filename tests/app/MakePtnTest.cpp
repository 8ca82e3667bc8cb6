// 自動生成 from the main window: the generator window's adopt, discard and close, the rotation
// dialog, and a log too small to generate for.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "app/Controls.h"
#include "app/KidoriFixture.h"
#include "app/MakePtn.h"
#include "app/Rotation.h"
#include "core/Format.h"

using namespace lumbrevia;
using lumbrevia::test::KidoriTest;

namespace {

// Runs the command-line program on the given log and returns the "generated" object of its JSON,
// which the tests take as the expected result. Output is gathered from the pipe until end of file.
// If the program cannot be started or prints nothing, the parse of the empty text throws and the
// calling test fails.
nlohmann::json cliGenerated(const std::string& programDir, const std::string& args)
{
    // popen hands this line to a shell. Only programDir is quoted here; args goes in as it stands,
    // so callers put their own single quotes around a path and can place options such as
    // --orientation 4 before it.
    const std::string command = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --generate --dir '" + programDir +
                                "' " + args;
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[65536];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return nlohmann::json::parse(out)["generated"];
}

}  // namespace

TEST_F(KidoriTest, AdoptedGenerationBecomesTheMainResultAsOnTheCommandLine)
{
    TKidoriFrm& w = start();
    settle();
    const nlohmann::json g = cliGenerated(dir.path(), "'" + dir.path() + "kara01.dat'");
    ASSERT_TRUE(g["ok"].get<bool>());
    QString caption, yield;
    // The handler works the dialog in the user's place, and its return value serves as the
    // dialog's result. It writes to locals captured by reference, so it must not be called after
    // this test has ended.
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        caption = m.windowTitle();
        // The yield the pattern gives is shown before the choice, inside the drawing's frame.
        if (m.YieldLbl->isVisibleTo(&m)) yield = m.YieldLbl->text();
        EXPECT_LE(m.YieldLbl->geometry().right(), m.width() - 30);
        EXPECT_TRUE(m.LastGeneration().Ok);
        // The work pattern is already filled while the window is open, before any choice. Adopting
        // then shows in Selected, which is checked after the click.
        EXPECT_EQ(w.Patterns().Pattern[WorkPattern].BuzaiNum, g["BuzaiNum"].get<int>());
        click(m.OKBtn);
        return m.result();
    });
    // The click returns only after the handler has run, so caption and yield are filled from here
    // on.
    click(w.MakePtnBtn);
    EXPECT_EQ(caption, "木取りパターンの自動生成（フォームのクリックで採用）");
    // yield stays empty when the label is hidden, so the test stops here for an unsound pattern
    // instead of comparing an empty text.
    ASSERT_TRUE(g["sound"].get<bool>());
    // The command line gives the yield as a number, the label as text with one decimal: 61.27
    // would have to read 61.3%.
    EXPECT_EQ(yield.toStdString(), "自動生成 " + Format("%0.1f%%", g["Budomari"].get<double>()));
    EXPECT_EQ(w.Patterns().Selected, WorkPattern);
    const nlohmann::json& t = g["texts"];
    EXPECT_EQ(w.StatusPanels[3]->text().toStdString(), t["status3"]);
    EXPECT_EQ(w.KanwaEdt->text().toStdString(), t["KanwaEdt"]);
    EXPECT_EQ(w.BudomariEdt->text().toStdString(), t["BudomariEdt"]);
    EXPECT_EQ(w.KyodanEdt->text().toStdString(), t["KyodanEdt"]);
    EXPECT_EQ(w.KimawashiEdt->text().toStdString(), t["KimawashiEdt"]);
    EXPECT_EQ(w.EventTrace().last(), "+MakePtnBtnClick");
    // The adopted pattern can be confirmed like any other.
    click(w.KakuteiBtn);
    EXPECT_EQ(w.Patterns().Ruikei[3], g["BuzaiNum"].get<int>());
}

TEST_F(KidoriTest, DiscardRestoresTheDefaultResultAndClosingAdopts)
{
    TKidoriFrm& w = start();
    settle();
    const int selected = w.Patterns().Selected;
    const QString budomari = w.BudomariEdt->text();
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        click(m.CancelBtn);
        return m.result();
    });
    // The count is compared as a difference, because starting the window may already have caused
    // runs.
    const int runsBefore = runs();
    click(w.MakePtnBtn);
    EXPECT_EQ(runs(), runsBefore + 3);  // display, oriented, and the run after 破   棄
    EXPECT_EQ(w.Patterns().Selected, selected);
    EXPECT_EQ(w.BudomariEdt->text(), budomari);
    EXPECT_GT(w.Patterns().Pattern[WorkPattern].BuzaiNum, 0);  // left filled until the next generation

    // Closing gives the dialog's rejected result, yet the pattern is adopted. The main window must
    // therefore tell a plain rejection from the result of the discard button.
    seams::SetModalHandler([&](QDialog& d) {
        d.reject();  // the close box
        return d.result();
    });
    click(w.MakePtnBtn);
    EXPECT_EQ(w.Patterns().Selected, WorkPattern);
}

// One handler serves both dialogs. The click on RotateBtn inside the generator's branch opens the
// rotation dialog, which enters the same handler again before that click returns.
TEST_F(KidoriTest, RotationDialogTurnsTheLogAndGeneratesAgain)
{
    TKidoriFrm& w = start();
    settle();
    // A known start makes the later checks meaningful: 0 must survive the cancelled dialog and
    // become 4 after the accepted one.
    w.Patterns().SetRotation = 0;
    std::vector<bool> generated;
    QString buttonBefore, buttonAfter, item2;
    int rotationShows = 0;
    bool cancelRotation = true;
    seams::SetModalHandler([&](QDialog& d) {
        if (auto* r = qobject_cast<TRotationFrm*>(&d)) {
            ++rotationShows;
            EXPECT_EQ(r->windowTitle(), "原木回転の設定");
            // Both showings must open on the current setting. The second still finds 0, because
            // the first one's choice of 4 was cancelled.
            EXPECT_EQ(r->RotationRG->ItemIndex(), w.Patterns().SetRotation);
            item2 = r->RotationRG->ItemText(2);
            // The same changes are made on both showings, so only the button clicked decides
            // whether they take effect.
            r->RotationRG->SetItemIndex(4);
            r->MagariCB->setChecked(false);
            click(cancelRotation ? r->CancelBtn : r->OKBtn);
            return r->result();
        }
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        buttonBefore = m.RotateBtn->text();
        click(m.RotateBtn);  // キャンセル: nothing changes
        EXPECT_EQ(w.Patterns().SetRotation, 0);
        cancelRotation = false;
        click(m.RotateBtn);  // 設定更新 with 末口心を上に
        buttonAfter = m.RotateBtn->text();
        // Read after the accepted rotation, so this is the outcome of the new generation and not
        // of the one made when the window opened.
        generated.push_back(m.LastGeneration().Ok);
        click(m.OKBtn);
        return m.result();
    });
    click(w.MakePtnBtn);
    EXPECT_EQ(rotationShows, 2);
    EXPECT_EQ(buttonBefore, "原木回転: 曲がりを上に");
    EXPECT_EQ(buttonAfter, "原木回転: 末口心を上に");
    EXPECT_EQ(item2, "末口心を左に");
    EXPECT_EQ(w.Patterns().SetRotation, 4);
    // Only the box for MagariCB was cleared, so the other drawing flag must keep its value.
    EXPECT_FALSE(w.Patterns().DrawMagari);
    EXPECT_TRUE(w.Patterns().DrawTanjiku);

    // The log as the window generated for it matches the command line's for orientation 4.
    const nlohmann::json g = cliGenerated(dir.path(), "--orientation 4 '" + dir.path() + "kara01.dat'");
    EXPECT_EQ(w.Patterns().Pattern[WorkPattern].BuzaiNum, g["BuzaiNum"].get<int>());
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0], g["ok"].get<bool>());

    // Seen from behind, choices 2 and 3 swap sides.
    click(w.HantenBtn);
    cancelRotation = true;
    // Here the handler returns the result codes directly without clicking a button, since only the
    // text of item 2 matters. It was 左に before the view was turned and must now be 右に.
    seams::SetModalHandler([&](QDialog& d) {
        if (auto* r = qobject_cast<TRotationFrm*>(&d)) {
            item2 = r->RotationRG->ItemText(2);
            return RotationCancel;
        }
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        click(m.RotateBtn);
        return MakePtnDiscard;
    });
    click(w.MakePtnBtn);
    EXPECT_EQ(item2, "末口心を右に");
}

TEST_F(KidoriTest, ALogUnderThirtyCentimetresCannotBeGeneratedForNorAdopted)
{
    TKidoriFrm& w = start();
    settle();
    w.SueRUD->SetPosition(10);  // both ends at half their radius
    // Only SueRUD was set; MotoRUD has to follow it, otherwise one end of the log would keep its
    // size.
    ASSERT_EQ(w.MotoRUD->Position(), 10);
    click(w.ExecBtn);
    // Taken after the run for the shrunken log, so the comparison below shows what the generator
    // window changed and not what the new size did.
    const int selected = w.Patterns().Selected;
    const QString status3 = w.StatusPanels[3]->text();
    std::vector<std::string> messages;
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        messages = m.LastGeneration().Messages;
        click(m.OKBtn);
        return m.result();
    });
    click(w.MakePtnBtn);
    EXPECT_EQ(messages, (std::vector<std::string>{"最適木取りの作成ができません.", "製材条件を変更してください.",
                                                  "(中小径材(30cm未満)は未対応)"}));
    // The adopt button was clicked, but with no pieces in the work pattern the earlier selection
    // and status text must remain.
    EXPECT_EQ(w.Patterns().Pattern[WorkPattern].BuzaiNum, 0);
    EXPECT_EQ(w.Patterns().Selected, selected);
    EXPECT_EQ(w.StatusPanels[3]->text(), status3);
}

TEST_F(KidoriTest, EverySampleGeneratesOrShowsWhyNot)
{
    TKidoriFrm& w = start();
    settle();
    QAbstractButton* samples[] = {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn};
    for (int i = 0; i < 5; ++i) {
        click(samples[i]);
        const std::string file = dir.path() + "kara0" + std::to_string(i + 1) + ".dat";
        const nlohmann::json g = cliGenerated(dir.path(), "'" + file + "'");
        GenerationResult shown;
        // Set anew for each sample because it captures shown, which lives for one pass of the loop
        // only.
        seams::SetModalHandler([&](QDialog& d) {
            auto& m = dynamic_cast<TMakePtnFrm&>(d);
            shown = m.LastGeneration();
            click(m.OKBtn);
            return m.result();
        });
        click(w.MakePtnBtn);
        EXPECT_EQ(shown.Ok, g["ok"].get<bool>()) << file;
        EXPECT_EQ(shown.Ok, shown.Messages.empty()) << file;
        // Adoption depends on the piece count, not on ok: the click on OKBtn selects the work
        // pattern exactly when at least one piece was generated.
        EXPECT_EQ(w.Patterns().Selected == WorkPattern, g["BuzaiNum"].get<int>() > 0) << file;
        // The texts are not taken for granted in the output, and a const JSON object must not be
        // indexed with a key it lacks.
        if (g.contains("texts")) {
            EXPECT_EQ(w.BudomariEdt->text().toStdString(), g["texts"]["BudomariEdt"]) << file;
        }
    }
}

// The main window: start-up, the settings panel, the log choice and the drawing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/Controls.h"
#include "app/Export.h"
#include "app/Kidori.h"
#include "app/Seams.h"
#include "files/Settings.h"
#include "support/TempDir.h"
#include "app/KidoriFixture.h"

using namespace lumbrevia;
using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;
using lumbrevia::test::KidoriTest;
using lumbrevia::test::cliReport;
namespace fs = std::filesystem;

// The expected texts come from running lumbrevia-cli on the same folder and log, so this test
// holds the two programs to each other. Only the values of a fresh start are written out here.
TEST_F(KidoriTest, StartUpShowsTheSampleAsTheCommandLineDoes)
{
    TKidoriFrm& w = start();
    EXPECT_TRUE(w.windowTitle().endsWith("  2012/10/03版")) << w.windowTitle().toStdString();
    EXPECT_EQ(w.EventTrace(), QStringList{"*FormCreate"});  // the shipped settings equal the design values
    // The panel gains one letter for each run of the pipeline, and the fixture's runs() counts
    // them. A second letter here would mean that start-up ran twice.
    EXPECT_EQ(w.ShowExecPnl->text(), "o");
    EXPECT_TRUE(messages.isEmpty() && errors.isEmpty());
    EXPECT_EQ(w.Log().ExecDir, dir.path());
    EXPECT_EQ(w.SetJoken().DemoChecked, (TDemoChecked{false, true, true, false, true, false}));
    EXPECT_TRUE(w.Termination());
    // The drawing file is written to the working folder, which SetUp has made the same as the
    // program folder.
    EXPECT_TRUE(fs::exists(dir.file("GR_TEMP.JWC")));
    EXPECT_EQ(w.RuikeiMem->toPlainText(), "0\n0\n0");

    // cliReport joins folder and file name without a separator, so dir.path() has to end in a
    // slash; the tool tip check below relies on that too. If the command prints nothing, the JSON
    // parse throws and the test fails.
    const nlohmann::json j = cliReport(dir.path(), "kara01.dat");
    const nlohmann::json& t = j["texts"];
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.StatusPanels[i]->text().toStdString(), t["status"][i]) << "panel " << i;
    EXPECT_EQ(w.KaitenCB->text().toStdString(), t["KaitenCB"]);
    EXPECT_EQ(w.PtnSelPnl->text().toStdString(), t["PtnSelPnl"]);
    EXPECT_EQ(w.KanwaEdt->text().toStdString(), t["KanwaEdt"]);
    EXPECT_EQ(w.BudomariEdt->text().toStdString(), t["BudomariEdt"]);
    EXPECT_EQ(w.KyodanEdt->text().toStdString(), t["KyodanEdt"]);
    EXPECT_EQ(w.KimawashiEdt->text().toStdString(), t["KimawashiEdt"]);
    EXPECT_EQ(w.HenpeiEdt->text().toStdString(), t["HenpeiEdt"]);
    EXPECT_EQ(w.Patterns().Selected, j["selection"]["Selected"].get<int>());
    EXPECT_EQ(w.KidoriSTB->toolTip().toStdString(), " " + dir.path() + "kara01.dat ");
}

TEST_F(KidoriTest, AStartUpLogFromTheCommandLine)
{
    TKidoriFrm& w = start({QString::fromStdString(dir.file("kara04"))});  // ".dat" is appended
    EXPECT_EQ(w.StatusPanels[0]->text(), " 原木: kara04.dat");
    EXPECT_EQ(w.Log().DataDir, dir.path());
}

// Each case spoils one file, tries a start-up and puts the file back. A failed start-up has to
// return false, show exactly one message and load no log.
TEST_F(KidoriTest, MissingOrFaultySettingsAndPatternFilesEndStartUp)
{
    struct Case {
        const char* file;
        const char* content;  // nullptr: removed
        const char* message;
    };
    const Case cases[] = {
        {"Lumbrevia.ptn", nullptr, "パターンファイル"},
        {"Lumbrevia.ini", nullptr, "初期化ファイル 'Lumbrevia.ini' が見つかりません."},
        {"Lumbrevia.ini", "a\nb\nc\nx\n", "初期化ファイル 'Lumbrevia.ini' に異常があります."},
    };
    for (const Case& c : cases) {
        // Read before the damage, because the same text is written back at the end of the round.
        const std::string keep = readFile(dir.file(c.file));
        if (c.content) dir.write(c.file, c.content);
        else fs::remove(dir.file(c.file));
        messages.clear();
        // Built directly and not through start(), which expects FormCreate to succeed and would
        // fail the test here.
        TKidoriFrm w;
        EXPECT_FALSE(w.FormCreate({}, QString::fromStdString(dir.path()))) << c.file;
        ASSERT_EQ(messages.size(), 1) << c.file;
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.message))) << messages[0].toStdString();
        // This is the text the panel has from its construction. A start-up that loads a log leaves
        // a single "o" instead, as the first test shows.
        EXPECT_EQ(w.ShowExecPnl->text(), "ooooo") << "no log was loaded";
        // Without this the next case would start with two faulty files, and its message could come
        // from the wrong one.
        dir.write(c.file, keep);
    }
}

TEST_F(KidoriTest, ASettingsFileThatEndsEarlyIsUsedAndSaidOnceAndTheSaveWritesItWhole)
{
    const std::string whole = readFile(dir.file("Lumbrevia.ini"));
    // Cut after line 26: the production targets and everything after them are missing.
    std::size_t at = 0;
    for (int line = 0; line < 26; ++line) at = whole.find("\r\n", at) + 2;
    dir.write("Lumbrevia.ini", whole.substr(0, at));
    messages.clear();
    TKidoriFrm w;
    ASSERT_TRUE(w.FormCreate({}, QString::fromStdString(dir.path())));
    ASSERT_EQ(messages.size(), 1);
    // 26 lines are left, so the first missing one is 27; 39 is the last line of a whole file.
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8("は途中で終わっています. 27 行目から 39 行目"))) << messages[0].toStdString();
    EXPECT_EQ(w.ShowExecPnl->text(), "o") << "the log is loaded";
    // The window is not shown in this test, so the handler is called directly instead of through a
    // mouse click.
    w.SaveBtnClick();
    EXPECT_EQ(messages.size(), 1) << "said once";
    TSettingsFile saved;
    // Start-up also accepts a file that ends early, so a good result alone would not prove the
    // save complete; the notice has to be empty as well.
    const ReadResult again = ReadSettings(dir.file("Lumbrevia.ini"), saved);
    EXPECT_TRUE(again.ok && again.notice.empty()) << "the save writes every line";
}

TEST_F(KidoriTest, SettingsRulesThroughTheControls)
{
    // Each row: the panel before (priority, mixed, pith), then a click on one control, and the
    // panel after.
    enum Click { Priority, Mixed, Pith };
    struct Case {
        const char* what;
        int yusen;
        bool komi;
        int shin;
        Click control;
        int item;  // the radio item clicked; for 正角込み unused (the box is toggled)
        int yusenAfter;
        bool komiAfter;
        int shinAfter;
    };
    // Priority 0 is 正角 first and 1 a flat beam first; pith 0 is 不可, 1 正角, 2 平角 and 3 両方. The first
    // row reads: from priority 1, mixed ticked, pith 2, a click on priority 0 must give priority
    // 0, mixed unticked, pith 0. In a row for a refused click the panel after equals the panel
    // before.
    const Case cases[] = {
        {"正角 first unticks 正角込み, 平角 pith becomes 不可", 1, true, 2, Priority, 0, 0, false, 0},
        {"正角 first turns 両方 into 正角", 2, true, 3, Priority, 0, 0, false, 1},
        {"両方 refused without 正角込み", 1, false, 2, Pith, 3, 1, false, 2},
        {"正角 pith refused under a flat beam without 正角込み", 1, false, 0, Pith, 1, 1, false, 0},
        {"平角 pith refused under 正角", 0, false, 1, Pith, 2, 0, false, 1},
        {"両方 stands with 正角込み", 1, true, 0, Pith, 3, 1, true, 3},
        {"ticking 正角込み under 正角 unticks itself", 0, false, 0, Mixed, 0, 0, false, 0},
        {"unticking 正角込み turns 両方 into 平角", 1, true, 3, Mixed, 0, 1, false, 2},
    };
    TKidoriFrm& w = start();
    for (const Case& c : cases) {
        // The starting panel, reached through allowed clicks.
        click(w.YusenZRG->Item(1));
        // All rows share one window, so each must first undo the row before it. The flat beam has
        // to be chosen before this tick, because under 正角 first the box unticks itself. With both
        // set, all four pith choices are allowed.
        if (!w.KomiCB->isChecked()) click(w.KomiCB);
        click(w.ShinmochiRG->Item(c.shin));
        // This comes after the pith click, since 正角 first would refuse 平角 pith.
        if (c.yusen != 1) click(w.YusenZRG->Item(c.yusen));
        // Choosing 正角 first may already have unticked the box, so it is clicked only if it still
        // differs; a click without the comparison would tick it again.
        if (w.KomiCB->isChecked() != c.komi) click(w.KomiCB);
        // These assertions check the preparation. If the starting panel was not reached, the
        // outcome of the row would mean nothing, so the test stops.
        ASSERT_EQ(w.YusenZRG->ItemIndex(), c.yusen) << c.what;
        ASSERT_EQ(w.KomiCB->isChecked(), c.komi) << c.what;
        ASSERT_EQ(w.ShinmochiRG->ItemIndex(), c.shin) << c.what;

        switch (c.control) {
        case Priority: click(w.YusenZRG->Item(c.item)); break;
        case Mixed: click(w.KomiCB); break;
        case Pith: click(w.ShinmochiRG->Item(c.item)); break;
        }
        EXPECT_EQ(w.YusenZRG->ItemIndex(), c.yusenAfter) << c.what;
        EXPECT_EQ(w.KomiCB->isChecked(), c.komiAfter) << c.what;
        EXPECT_EQ(w.ShinmochiRG->ItemIndex(), c.shinAfter) << c.what;
        // The index and the mark are checked separately: after a refused click the mark must also
        // return to the old item. In the third row item 3 is clicked, and item 2 has to be the
        // checked one again.
        EXPECT_TRUE(w.ShinmochiRG->Item(c.shinAfter)->isChecked()) << c.what;
        // The conditions in force follow the panel.
        EXPECT_EQ(w.SetJoken().YusenZaishu, c.yusenAfter) << c.what;
        EXPECT_EQ(w.SetJoken().Komi, c.komiAfter ? 1 : 0) << c.what;
        EXPECT_EQ(w.SetJoken().Shinmochi, c.shinAfter) << c.what;
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(KidoriTest, TheRankSelectorAConditionChangeAndAResizeRunThePipeline)
{
    TKidoriFrm& w = start();
    // A sample with more than one candidate under the shipped conditions.
    for (QPushButton* b : {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn}) {
        // Max() follows the number of candidates of the loaded log. The loop stops at the first
        // sample with at least two and leaves that one loaded.
        click(b);
        if (w.PtnSelUD->Max() >= 2) break;
    }
    ASSERT_GE(w.PtnSelUD->Max(), 2);
    // Clicks ExecBtn until the trace holds more than ten events, so the runs counted below belong
    // to a session past its start-up.
    settle();
    // The explicit run gives the selection at rank 1 even if the rank stood there already and
    // setting it changed nothing. It must come before the run count is taken, because it adds runs
    // of its own.
    const int selectedAtRank1 = [&] {
        w.PtnSelUD->SetPosition(1);
        click(w.ExecBtn);
        return w.Patterns().Selected;
    }();
    const int settled = runs();
    w.PtnSelUD->Step(+1);
    // One step makes exactly one run, started by the change of the rank's edit.
    EXPECT_EQ(runs(), settled + 1);
    EXPECT_NE(w.Patterns().Selected, selectedAtRank1);
    EXPECT_EQ(w.EventTrace().last(), "*PtnSelEdtChange");

    // A condition change resets the rank to 1, which reruns because it stood above 1 ...
    click(w.BudomariCB);
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    EXPECT_EQ(runs(), settled + 2);
    // ... and while rank 1 is shown a condition change does not run the pipeline.
    click(w.BudomariCB);
    // The edit already reads 1, so resetting the rank changes no text and starts no run. The count
    // stays at two: one for the step, one for the reset.
    EXPECT_EQ(runs(), settled + 2);
    EXPECT_EQ(w.EventTrace().last(), "SettingClick");

    // A resize draws again.
    w.resize(w.width() + 20, w.height());
    // No events are processed in between, so the new drawing has to be made within the call to
    // resize.
    EXPECT_EQ(runs(), settled + 3);
    EXPECT_EQ(w.EventTrace().last(), "*FormResize");
}

TEST_F(KidoriTest, ASampleButtonLoadsItsLogAtRankOne)
{
    TKidoriFrm& w = start();
    settle();
    for (QPushButton* b : {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn}) {
        click(b);
        if (w.PtnSelUD->Max() >= 2) break;
    }
    // The rank is first raised to 2; otherwise finding it at 1 after the sample button would prove
    // nothing.
    w.PtnSelUD->SetPosition(2);
    ASSERT_EQ(w.Patterns().SelectedNo, 2);
    click(w.K05Btn);
    EXPECT_EQ(w.StatusPanels[0]->text(), " 原木: kara05.dat");
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    EXPECT_EQ(w.Patterns().SelectedNo, 1);
    EXPECT_EQ(w.EventTrace().last(), "*KarabtnClick");
    EXPECT_EQ(w.Log().FilePath, dir.path() + "kara05.dat");
}

TEST_F(KidoriTest, TheOpenDialogLoadsTheChosenFileAndStartsNextTimeInItsFolder)
{
    TempDir other;
    // The copy has another name and another folder, so the texts and the folder checked below can
    // only come from the file chosen in the dialog.
    fs::copy_file(dir.file("kara02.dat"), other.file("log7.dat"));
    QString firstFolder, secondFolder;
    int shown = 0;
    // Answers in place of the user: it notes the folder the dialog opens in, the first time in
    // firstFolder and later in secondFolder, selects the file and accepts. The reference cast
    // throws if some other dialog is opened.
    seams::SetModalHandler([&](QDialog& d) {
        auto& f = dynamic_cast<QFileDialog&>(d);
        (shown++ == 0 ? firstFolder : secondFolder) = f.directory().absolutePath();
        EXPECT_EQ(f.nameFilters(), (QStringList{"計測データ (*.dat)", "すべてのファイル (*)"}));
        f.selectFile(QString::fromStdString(other.file("log7.dat")));
        return int(QDialog::Accepted);
    });
    TKidoriFrm& w = start();
    // With no data folder known, the first dialog has to fall back to the working folder.
    w.Log().DataDir.clear();
    click(w.MeasuredBtn);
    EXPECT_EQ(firstFolder, QDir(".").absolutePath());
    EXPECT_EQ(w.StatusPanels[0]->text(), " 原木: log7.dat");
    click(w.MeasuredBtn);
    // Qt gives the folder without a closing slash, while TempDir's path ends in one.
    EXPECT_EQ(secondFolder + "/", QString::fromStdString(other.path()));
    EXPECT_TRUE(messages.isEmpty());

    // A file that does not exist: its message, and the previous log stays.
    seams::SetModalHandler([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(QString::fromStdString(other.file("gone.dat")));
        return int(QDialog::Accepted);
    });
    const QString panel3 = w.StatusPanels[3]->text();
    click(w.MeasuredBtn);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].toStdString(), "計測データ '" + other.file("gone.dat") + "' が見つかりません.");
    EXPECT_EQ(w.StatusPanels[0]->text(), " 原木: log7.dat");
    EXPECT_EQ(w.StatusPanels[3]->text(), panel3);
}

TEST_F(KidoriTest, SavedSettingsComeBackAtTheNextStartAndTheFirstSaveBecomesTheBackup)
{
    const std::string shipped = readFile(dir.file("Lumbrevia.ini"));
    {
        TKidoriFrm& w = start();
        click(w.YusenZRG->Item(2));
        click(w.ShinmochiRG->Item(3));
        w.MarumiUD->Step(+1);
        click(w.AxisCB);
        click(w.MawashiCB);
        click(w.SaveBtn);
        EXPECT_EQ(w.EventTrace().last(), "SaveBtnClick");
        // The backup holds the settings as they were before the latest save: the shipped ones now,
        // those of the first save after the second.
        EXPECT_EQ(readFile(dir.file("Lumbrevia.ini.BAK")), shipped);
        const std::string first = readFile(dir.file("Lumbrevia.ini"));
        // Makes the second save differ from the first, so that the two files can be told apart.
        click(w.BudomariCB);
        click(w.SaveBtn);
        EXPECT_EQ(readFile(dir.file("Lumbrevia.ini.BAK")), first);
    }
    // start() replaces the fixture's window, which ends the one used in the block above. The new
    // window knows the changes only from the saved file.
    TKidoriFrm& w = start();
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 2);
    EXPECT_TRUE(w.KomiCB->isChecked());
    EXPECT_EQ(w.ShinmochiRG->ItemIndex(), 3);
    // The shipped allowance of 5 raised by one step.
    EXPECT_EQ(w.MarumiEdt->text(), "6");
    EXPECT_EQ(w.MarumiUD->Position(), 6);
    EXPECT_TRUE(w.AxisCB->isChecked());
    EXPECT_FALSE(w.MawashiCB->isChecked());
    EXPECT_FALSE(w.BudomariCB->isChecked());
    EXPECT_EQ(w.SetJoken().MarumiAlw, 6.0);
}

TEST_F(KidoriTest, AWaneTextThatIsNoNumberReachesTheErrorReportAndChangesNothing)
{
    TKidoriFrm& w = start();
    settle();
    const Real keiVAlw = w.Log().KeiVAlw;
    type(w.MarumiEdt, "x");
    // type() deletes the old text before it enters the new one, so the empty edit may cause a
    // report of its own. That is why the last report is examined and not their number.
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains("'x'")) << errors.last().toStdString();
    EXPECT_EQ(w.SetJoken().MarumiAlw, 5.0);
    EXPECT_EQ(w.Log().KeiVAlw, keiVAlw);
    EXPECT_NE(w.EventTrace().last(), "SettingClick") << "the handler ended at the error";

    // While the text is no number every run ends in the conditions step: the status texts of the
    // earlier steps are written, nothing is selected or drawn.
    errors.clear();
    click(w.K02Btn);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(w.StatusPanels[0]->text(), " 原木: kara02.dat");

    type(w.MarumiEdt, "10");
    EXPECT_EQ(w.SetJoken().MarumiAlw, 10.0);
    // The up-down follows typed text too, and 10 lies within its range of -5 to 15.
    EXPECT_EQ(w.MarumiUD->Position(), 10);
}

TEST_F(KidoriTest, RunTraceAndProductionButtons)
{
    TKidoriFrm& w = start();
    click(w.ExecBtn);
    EXPECT_EQ(w.ShowExecPnl->text(), "oo");
    // The panel is no button, so the fixture's click() cannot take it. A click on it empties the
    // run trace.
    QTest::mouseClick(w.ShowExecPnl, Qt::LeftButton);
    EXPECT_EQ(w.ShowExecPnl->text(), "");

    const TPtn& shown = w.Patterns().Pattern[static_cast<std::size_t>(w.Patterns().Selected)];
    // A copy of the member counts. Each 確定 adds them once to the totals, so after two clicks
    // counts of 0, 1 and 2 would read 0, 2 and 4.
    const auto members = shown.ZaishuNum;
    click(w.KakuteiBtn);
    click(w.KakuteiBtn);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), QString("%1\n%2\n%3").arg(2 * members[0]).arg(2 * members[1]).arg(2 * members[2]));
    // リセット asks before it clears counts; the fixture's question handler answers yes unless a test
    // sets answer to false.
    click(w.ResetBtn);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), "0\n0\n0");

    click(w.HantenBtn);
    EXPECT_EQ(w.HantenBtn->text(), "ハンドルマン： 後方");
    EXPECT_TRUE(w.Log().Hanten);
}

TEST_F(KidoriTest, ControlsCarryTheirNamesAndDesignValues)
{
    // FormCreate is not called, so the values below are those the constructor gives, without any
    // settings file.
    TKidoriFrm w;
    for (const char* name : {"ExecBtn", "MakePtnBtn", "QuitBtn", "RuikeiMem", "ResetBtn", "YusenZRG", "KomiCB",
                             "ShinmochiRG", "MawashiCB", "MarumiEdt", "MarumiUD", "AxisCB", "BudomariCB",
                             "KanwaSetBtn", "SaveBtn", "ModifyPnl", "SueXEdt", "SueRUD", "MotoREdt0", "DrawPtrnBtn",
                             "MeasuredBtn", "K01btn", "K05Btn", "KakuteiBtn", "KaitenCB", "PtnSelPnl", "PtnSelEdt",
                             "PtnSelUD", "BudomariEdt", "KanwaEdt", "KyodanEdt", "KimawashiEdt", "HenpeiEdt",
                             "ShowExecPnl", "ShowEventLB", "KeijoPnl", "DemoBtn", "HantenBtn", "ZaichoEdt",
                             "KidoriSTB", "XYImg"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 1);
    EXPECT_EQ(w.ShinmochiRG->ItemIndex(), 0);
    EXPECT_EQ(w.MarumiUD->Min(), -5);
    EXPECT_EQ(w.MarumiUD->Max(), 15);
    // isVisibleTo tells whether the list would show once the window does. Plain isVisible would be
    // false for every control before show().
    EXPECT_EQ(w.ShowEventLB->isVisibleTo(&w), false);
    w.show();
    EXPECT_EQ(w.size(), QSize(1184, 690));
    EXPECT_EQ(w.centralWidget()->width(), 1184);
    EXPECT_EQ(w.StatusPanels[0]->width(), 170);
    EXPECT_EQ(w.StatusPanels[3]->width(), 265);
    EXPECT_EQ(w.ControlPnl->width(), 132);
    // This is the family asked for, which Qt reports even if the system substitutes another font.
    EXPECT_EQ(w.font().family(), QString("IPAGothic"));

    // The rank selector wraps; the wane allowance stops at its ends.
    w.PtnSelUD->SetMax(3);
    w.PtnSelUD->SetPosition(3);
    w.PtnSelUD->Step(+1);
    // With a maximum of 3, a step up from 3 goes round to 1.
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    // A maximum below the position brings the position and its edit down to it.
    w.PtnSelUD->SetPosition(3);
    w.PtnSelUD->SetMax(2);
    EXPECT_EQ(w.PtnSelUD->Position(), 2);
    EXPECT_EQ(w.PtnSelEdt->text(), "2");
    w.MarumiUD->SetPosition(15);
    w.MarumiUD->Step(+1);
    // Unlike the rank, the allowance stays at its maximum of 15 when stepped further.
    EXPECT_EQ(w.MarumiEdt->text(), "15");
}

// A log that no default pattern suits: the status says what 最適化 would give it, and a log
// even 最適化 cannot serve says so too.
TEST_F(KidoriTest, TheStatusSaysWhetherOptimisationServesALogBeyondTheTable)
{
    const std::string big = dir.write("big62.dat", test::logText(20, 1800, 3650, test::circleRadii(312, 330)));
    TKidoriFrm& w = start({QString::fromStdString(big)});
    ASSERT_EQ(w.Patterns().Selected, NoPattern);
    const std::string panel = w.StatusPanels[3]->text().toStdString();
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the phrase.
    EXPECT_EQ(panel.rfind(" 適用パターン: 該当なし", 0), 0u) << panel;
    EXPECT_NE(panel.find("最適化なら "), std::string::npos) << panel;
    EXPECT_NE(panel.find("歩留り "), std::string::npos) << panel;

    const std::string thin = dir.write("thin.dat", test::logText(0, 1700, 3650, test::circleRadii(40, 45)));
    // This replaces the window, so w must not be used from here on; panel is a copy of its text
    // and stays valid.
    TKidoriFrm& v = start({QString::fromStdString(thin)});
    ASSERT_EQ(v.Patterns().Selected, NoPattern);
    EXPECT_NE(v.StatusPanels[3]->text().toStdString().find("最適化でも木取りなし"), std::string::npos);
}

// The command line's --pdf is the window's export of the same log: the same texts on the
// sheet (sizes, captions, legend, title block and figures), the time it was made aside.
TEST_F(KidoriTest, TheCommandLinesSheetIsTheWindowsExport)
{
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    TKidoriFrm& w = start({QString::fromStdString(dir.file("kara05.dat"))});
    ASSERT_TRUE(ExportPdf(w, QString::fromStdString(dir.file("window.pdf"))));
    const std::string cli = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --dir '" + dir.path() + "' --pdf '" +
                            dir.file("cli.pdf") + "' '" + dir.file("kara05.dat") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cli.c_str()), 0);
    // Used for both sheets, so the name passed in must match the PDF written above. A failed
    // conversion is reported with EXPECT because ASSERT cannot be used in a function that returns
    // a value. The layout option keeps the placement of the texts, so a moved caption shows up as
    // a difference too.
    auto text = [&](const std::string& name) {
        const std::string out = dir.file(name + ".txt");
        EXPECT_EQ(std::system(("pdftotext -layout '" + dir.file(name + ".pdf") + "' '" + out + "'").c_str()), 0);
        // The minute the sheet was made.
        return std::regex_replace(test::readFile(out), std::regex("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d"), "DATE");
    };
    const std::string window = text("window");
    // These two searches prove that real text was extracted; without them two empty results would
    // pass as equal.
    EXPECT_NE(window.find("120×270"), std::string::npos) << window;
    EXPECT_NE(window.find("製材歩留り"), std::string::npos);
    EXPECT_EQ(window, text("cli"));
}

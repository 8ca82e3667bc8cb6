// The windows opened from the main window: the wane view from a click on a member, the
// relaxation order, the default-pattern browser and the production targets; and the
// shape-correction panel's links.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QStatusBar>

#include "app/DispPtn.h"
#include "app/KidoriFixture.h"
#include "app/Kanwa.h"
#include "app/Marumi.h"
#include "app/Seisan.h"
#include "app/XYImageView.h"
#include "selection/DispPtn.h"
#include "selection/Marumi.h"

using namespace lumbrevia;
using lumbrevia::test::cliReport;
using lumbrevia::test::KidoriTest;

namespace {

// The pixel of the main drawing at a point of the log, in the mapping the last drawing left.
QPoint pixelOf(double x, double y) { return {TXYImage::PixelX(static_cast<float>(x)), TXYImage::PixelY(static_cast<float>(y))}; }

// Member coordinates are relative to the centre of NaisetsuEn, so that centre is added before the
// mapping to pixels. Selected must be 0 or more, since a negative value cast to size_t would index
// far outside the table. The result holds until something else is drawn, because the mapping is
// that of the last drawing.
QPoint memberCentre(TKidoriFrm& w, int member)
{
    const TBuzai& b = w.Patterns().Pattern[static_cast<std::size_t>(w.Patterns().Selected)].Buzai[static_cast<std::size_t>(member)];
    return pixelOf(b.X + w.Log().NaisetsuEn.x, b.Y + w.Log().NaisetsuEn.y);
}

// The row texts from top to bottom. Tick marks are left out, so two equal results mean the same
// order and say nothing about what is enabled.
std::vector<std::string> rows(TKanwaFrm& f)
{
    std::vector<std::string> r;
    for (int i = 0; i < f.KanwaCLB->count(); ++i) r.push_back(f.KanwaCLB->item(i)->text().toStdString());
    return r;
}

}  // namespace

TEST_F(KidoriTest, ClickOnAMemberShowsItsWaneUntilTheWindowEnds)
{
    TKidoriFrm& w = start();
    settle();
    ASSERT_GE(w.Patterns().Selected, 0);
    const nlohmann::json cli = cliReport(dir.path(), "kara01.dat");
    std::vector<QString> statuses, captions;
    int shown = 0;
    // One click leads to two calls. The first answer asks for the other section, which shows the
    // window again, and the second ends it, so captions and statuses hold one entry for each
    // showing.
    seams::SetModalHandler([&](QDialog& d) {
        auto* m = qobject_cast<TMarumiFrm*>(&d);
        if (!m) return int(QDialog::Rejected);
        captions.push_back(m->windowTitle());
        statuses.push_back(m->StatusPanel->text());
        // First 対象断面変更, then 終   了.
        return ++shown == 1 ? MarumiChangeEdge : MarumiEnd;
    });
    // The section kind at the start may be 0 or 1. The expectations are built from it: after one
    // change it is (edge + 1) % 2, so 0 becomes 1 and 1 becomes 0.
    const int edge = w.Log().MarumiEdge;
    const int runsBefore = runs();
    const QPoint p = memberCentre(w, 1);
    QTest::mouseClick(w.XYImg, Qt::LeftButton, Qt::NoModifier, p);

    ASSERT_EQ(shown, 2);
    EXPECT_EQ(captions[0], "丸身の表示（フォームのクリックで終了）");
    EXPECT_EQ(w.Log().MarumiNo, 1);
    EXPECT_EQ(w.Log().MarumiEdge, (edge + 1) % 2);
    EXPECT_TRUE(statuses[0].startsWith(edge == 0 ? " 対象断面: 製材........" : " 対象断面: 仕上げ....."));
    EXPECT_TRUE(statuses[1].startsWith(edge == 0 ? " 対象断面: 仕上げ....." : " 対象断面: 製材........"));
    EXPECT_EQ(runs(), runsBefore);  // a hit runs no pipeline, it only redraws
    EXPECT_EQ(w.EventTrace().last(), "+XYImgMouseDown");

    // The status text is the command line's for the same member and section kind.
    const std::string member = dir.path() + "kara01.dat";
    // The command line gets the section kind from before the click, since statuses[0] was taken
    // before the change. The log itself holds the other kind by now.
    const std::string command = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --dir '" + dir.path() +
                                "' --wane-member 1 --wane-edge " + std::to_string(edge) + " '" + member + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[65536];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) pclose(pipe);
    EXPECT_EQ(statuses[0].toStdString(), nlohmann::json::parse(out)["wane"]["status"].get<std::string>());
    // Looking at a member must not change which pattern is selected.
    EXPECT_EQ(w.Patterns().Selected, cli["selection"]["Selected"].get<int>());
}

TEST_F(KidoriTest, ClickBesideTheMembersRunsThePipelineAgain)
{
    TKidoriFrm& w = start();
    settle();
    bool opened = false;
    seams::SetModalHandler([&](QDialog&) {
        opened = true;
        return MarumiEnd;
    });
    const int runsBefore = runs();
    // A point in the corner of the drawing, away from the members: no wane view opens, and the
    // click counts as a request for one new run.
    QTest::mouseClick(w.XYImg, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_FALSE(opened);
    EXPECT_EQ(runs(), runsBefore + 1);
    EXPECT_EQ(w.EventTrace().last(), "+XYImgMouseDown");
}

TEST_F(KidoriTest, RelaxationDialogEditsTheOrderAndCancelRestoresIt)
{
    TKidoriFrm& w = start();
    const auto before = w.Patterns().Kanwa;
    auto script = [&](bool confirm) {
        // confirm is captured by value because the handler runs at the later click on KanwaSetBtn,
        // when the parameter of script no longer exists.
        seams::SetModalHandler([&, confirm](QDialog& d) {
            auto& k = dynamic_cast<TKanwaFrm&>(d);
            EXPECT_EQ(k.windowTitle(), "木取り条件の緩和");
            k.KanwaCLB->setCurrentRow(-1);
            click(k.UpBtn);  // nothing selected: nothing moves
            const auto unchanged = rows(k);
            // The ends of the list: row 0 cannot go up, and row 4, the last of five, cannot go
            // down. Both clicks must leave the order alone rather than wrap round.
            k.KanwaCLB->setCurrentRow(0);
            click(k.UpBtn);
            EXPECT_EQ(rows(k), unchanged);
            k.KanwaCLB->setCurrentRow(4);
            click(k.DownBtn);
            EXPECT_EQ(rows(k), unchanged);
            k.KanwaCLB->setCurrentRow(2);
            click(k.UpBtn);
            // The selection moves with the row, from 2 to 1, so pressing the button again would go
            // on moving the same condition.
            EXPECT_EQ(k.KanwaCLB->currentRow(), 1);
            EXPECT_EQ(rows(k)[1], unchanged[2]);
            EXPECT_EQ(rows(k)[2], unchanged[1]);
            // Untick the row of 心持ち wherever it stands now.
            for (int r = 0; r < 5; ++r)
                if (k.KanwaCLB->item(r)->text() == "心持ち") k.KanwaCLB->item(r)->setCheckState(Qt::Unchecked);
            // The dialog writes to the patterns at once, before 設定 or cancel, which is why
            // cancelling has to restore them. Index 2 belongs to the condition and not to its row:
            // 心持ち stays at Kanwa[2] wherever it stands in the list, and Rank carries the order.
            EXPECT_EQ(w.Patterns().Kanwa[2].Enabled, 0);
            click(confirm ? k.OKBtn : k.CancelBtn);
            return k.result();
        });
    };
    script(false);
    click(w.KanwaSetBtn);
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(w.Patterns().Kanwa[j].Rank, before[j].Rank) << j;
        EXPECT_EQ(w.Patterns().Kanwa[j].Enabled, before[j].Enabled) << j;
    }
    EXPECT_EQ(w.EventTrace().last(), "KanwaSetBtnClick");

    script(true);
    click(w.KanwaSetBtn);
    EXPECT_EQ(w.Patterns().Kanwa[2].Enabled, 0);
    int moved = 0;
    for (int j = 0; j < 5; ++j) moved += w.Patterns().Kanwa[j].Rank != before[j].Rank;
    // Swapping two neighbours changes their two ranks and leaves the other three as they were.
    EXPECT_EQ(moved, 2);
}

TEST_F(KidoriTest, BrowserWalksTheTableAndEndsPastItsLastPattern)
{
    TKidoriFrm& w = start();
    settle();
    const int num = w.Patterns().Num;
    // The walk goes from 1 by +30 to pattern 31, which must exist, or the browser would end before
    // its fourth showing.
    ASSERT_GT(num, 31);
    std::vector<QString> statuses;
    // 前 from 0, 次, +30, then 終了 by a click on the drawing.
    const int script[] = {BrowsePrevious, BrowseNext, BrowsePlus30};
    seams::SetModalHandler([&](QDialog& d) {
        auto& b = dynamic_cast<TDispPtnFrm&>(d);
        statuses.push_back(b.StatusPanel->text());
        const std::size_t n = statuses.size();
        if (n <= 3) return script[n - 1];
        // The fourth answer comes from a real click on the drawing. The dialog is shown first so
        // that the click has a visible window to land in, and its result is read afterwards.
        b.show();
        QTest::mouseClick(b.XYImg, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
        return b.result();
    });
    click(w.DrawPtrnBtn);
    ASSERT_EQ(statuses.size(), 4u);
    // Each status shows the place reached by the answer before it: 0 at the start, still 0 after
    // going back from 0, then 1, then 1 + 30 = 31.
    const QString prefix[] = {"  表示パターン(0/", "  表示パターン(0/", "  表示パターン(1/", "  表示パターン(31/"};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(statuses[i].startsWith(prefix[i] + QString::number(num) + ")")) << i;
    EXPECT_EQ(w.EventTrace().last(), "DrawPtnBtnClick");

    // +30 from the last pattern but a few ends the browser.
    int shows = 0;
    seams::SetModalHandler([&](QDialog&) { return ++shows == 1 ? BrowsePlus30 : BrowseEnd; });
    click(w.DrawPtrnBtn);
    EXPECT_EQ(shows, 2);  // 0, then 30; a table of fewer than 61 patterns ends at the next +30
    // After browsing, a click on a member still finds it where the main drawing shows it.
    int wane = 0;
    seams::SetModalHandler([&](QDialog& d) {
        if (qobject_cast<TMarumiFrm*>(&d)) ++wane;
        return MarumiEnd;
    });
    // The pixel mapping is static in TXYImage, so the browser's drawing and the main drawing share
    // it. The click finds the member only if the main window has drawn again after the browser
    // closed; otherwise the mapping would still be that of the last browsed pattern.
    QTest::mouseClick(w.XYImg, Qt::LeftButton, Qt::NoModifier, memberCentre(w, 0));
    EXPECT_EQ(wane, 1);
}

TEST_F(KidoriTest, TargetsDialogTakesWholeNumbersOnly)
{
    TKidoriFrm& w = start();
    auto answer = [&](QString a, QString b, QString c, bool confirm) {
        // The texts are captured by value because the handler stays installed after answer
        // returns.
        seams::SetModalHandler([&, a, b, c, confirm](QDialog& d) {
            auto& s = dynamic_cast<TSeisanFrm&>(d);
            EXPECT_EQ(s.windowTitle(), "生産量の設定");
            s.ShokakuEdt->setText(a);
            s.Hira24Edt->setText(b);
            s.Hira27Edt->setText(c);
            click(s.OKBtn);
            // A refused entry leaves the dialog open, so the script cancels it. With confirm set
            // it does not, and a refusal of good numbers then shows as targets that were not
            // taken.
            if (s.result() != QDialog::Accepted && !confirm) click(s.CancelBtn);
            return s.result();
        });
        // The click goes to the viewport, the child widget in which a scrolling control receives
        // its mouse events.
        QTest::mouseClick(w.RuikeiMem->viewport(), Qt::LeftButton);
    };
    answer("10", "20", "30", true);
    EXPECT_EQ(w.RuikeiMem->toolTip(), " [生産量の設定値]  正角: 10  平角24cm: 20  平角27cm: 30  合計: 60 ");
    // The fourth element is the sum of the three targets: 10 + 20 + 30 = 60.
    EXPECT_EQ((std::array<int, 4>(w.Patterns().Seisan)), (std::array<int, 4>{10, 20, 30, 60}));
    EXPECT_EQ(w.EventTrace().last(), "RuikeiMemClick");

    // A target that is no whole number: said so, the dialog stays open, nothing is half-applied.
    answer("5", "7.5", "9", false);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "生産量には 0 以上の整数を入力してください.");
    // 5 and 9 were good numbers, yet neither is stored: all three entries have to pass before the
    // first is applied.
    EXPECT_EQ((std::array<int, 4>(w.Patterns().Seisan)), (std::array<int, 4>{10, 20, 30, 60}));
    EXPECT_EQ(w.RuikeiMem->toolTip(), " [生産量の設定値]  正角: 10  平角24cm: 20  平角27cm: 30  合計: 60 ");
}

TEST_F(KidoriTest, ShapeCorrectionLinksCopyOneEndToTheOther)
{
    TKidoriFrm& w = start();
    settle();
    // A correction sets the rank back to 1, and that runs the pipeline (kara03 has two
    // candidates).
    click(w.K03Btn);
    w.PtnSelUD->SetPosition(2);
    // The rank must really stand at 2, or its return to 1 below would prove nothing.
    ASSERT_EQ(w.PtnSelUD->Position(), 2);
    const int runsBefore = runs();
    w.SueRUD->SetPosition(24);
    // The text is the position divided by 20: 24 gives 1.20, and one step further gives 1.25.
    EXPECT_EQ(w.SueREdt->text(), "1.20");
    EXPECT_EQ(w.MotoREdt->text(), "1.20");
    EXPECT_EQ(w.MotoRUD->Position(), 24);
    EXPECT_EQ(w.PtnSelUD->Position(), 1);
    // Two ends changed but the pipeline ran once, so copying the value across must not start a run
    // of its own.
    EXPECT_EQ(runs(), runsBefore + 1);
    EXPECT_EQ(w.EventTrace().last(), "ModifyClick");

    // The link works from this end too.
    w.MotoRUD->Step(+1);
    EXPECT_EQ(w.SueREdt->text(), "1.25");
    EXPECT_EQ(w.SueRUD->Position(), 25);
    w.SueMotoCB->setChecked(false);
    w.SueRUD->SetPosition(20);
    // With the link off, the other end keeps the 25 it was last given while this one goes to 20.
    EXPECT_EQ(w.MotoRUD->Position(), 25);
    EXPECT_EQ(w.MotoREdt->text(), "1.25");

    // The centre offsets have a link of their own. SueMotoCB is already off here and the value is
    // still copied; RendouShinCB is what stops it below.
    w.SueYUD->SetPosition(10);
    EXPECT_EQ(w.MotoYUD->Position(), 10);
    w.RendouShinCB->setChecked(false);
    w.SueXUD->SetPosition(-20);
    EXPECT_EQ(w.MotoXUD->Position(), 0);
    EXPECT_EQ(w.MotoXEdt->text(), "0");
}

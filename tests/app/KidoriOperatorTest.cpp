// The main window as a mill uses it: a working folder it may not write, the rank chosen right
// after start-up, the keyboard and the accessibility actions of its controls, the window
// library's own dialogs in the user's language, and a drawing that keeps its proportions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>
#include <QTimer>
#include <QTranslator>

#include "app/Controls.h"
#include "app/DispPtn.h"
#include "app/Kanwa.h"
#include "app/Marumi.h"
#include "app/KidoriFixture.h"
#include "app/MakePtn.h"
#include "app/Seisan.h"
#include "app/Translations.h"
#include "app/XYImageView.h"
#include "plot/XYImage.h"
#include "support/LogText.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::KidoriTest;

namespace {

QStringList resultFields(const TKidoriFrm& w)
{
    return {w.BudomariEdt->text(), w.KanwaEdt->text(), w.KyodanEdt->text(),     w.KimawashiEdt->text(),
            w.HenpeiEdt->text(),   w.KaitenCB->text(), w.StatusPanels[3]->text()};
}

}  // namespace

// The drawing file cannot be written where the program works: that is said, and everything
// else is as in a folder that can be written.
TEST_F(KidoriTest, AWorkingFolderThatMayNotBeWrittenChangesNothingButTheDrawingFile)
{
    start();
    const QStringList writable = resultFields(*window);
    click(window->K03Btn);
    const QStringList writable03 = resultFields(*window);
    window.reset();
    ASSERT_TRUE(errors.isEmpty());

    fs::create_directories(dir.file("work"));
    fs::permissions(dir.file("work"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    fs::current_path(dir.file("work"));
    {
        const test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        start();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains("GR_TEMP.JWC")) << errors[0].toStdString();
        EXPECT_EQ(resultFields(*window), writable);
        click(window->K03Btn);
        EXPECT_EQ(errors.size(), 2);
        EXPECT_EQ(resultFields(*window), writable03);

        int generatorShown = 0;
        seams::SetModalHandler([&](QDialog& d) {
            if (qobject_cast<TMakePtnFrm*>(&d)) ++generatorShown;
            return MakePtnAdopt;
        });
        click(window->MakePtnBtn);
        EXPECT_EQ(generatorShown, 1) << "the generator opens all the same";
        EXPECT_EQ(window->Patterns().Selected, WorkPattern);
        window.reset();
    }
    EXPECT_TRUE(fs::is_empty(dir.file("work")));
}

// Right after start-up a rank chosen with the selector is drawn at once, and 確 定 counts the
// pattern on the screen.
TEST_F(KidoriTest, TheRankChosenRightAfterStartUpIsDrawnAndCounted)
{
    TKidoriFrm& w = start();
    for (QPushButton* b : {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn}) {
        click(b);
        if (w.PtnSelUD->Max() >= 2) break;
    }
    ASSERT_GE(w.PtnSelUD->Max(), 2);
    ASSERT_LE(w.EventTrace().size(), 10) << "still the first handful of events";
    const int first = w.Patterns().Selected;
    const int before = runs();
    QTest::mouseClick(w.PtnSelUD->findChildren<QToolButton*>().value(0), Qt::LeftButton);
    EXPECT_EQ(w.PtnSelEdt->text(), "2");
    EXPECT_EQ(runs(), before + 1);
    const int second = w.Patterns().Selected;
    ASSERT_NE(second, first);
    EXPECT_TRUE(w.StatusPanels[3]->text().startsWith(QString(" 適用パターン(%1)").arg(second)))
        << w.StatusPanels[3]->text().toStdString();

    click(w.KakuteiBtn);
    const TPtn& shown = w.Patterns().Pattern[static_cast<std::size_t>(second)];
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(w.Patterns().Ruikei[k], shown.ZaishuNum[k]) << k;
}

// A log without candidates leaves the rank at 1, and it stays 1 for the next log.
TEST_F(KidoriTest, TheRankNeverReadsZero)
{
    const std::string tiny = dir.write("tiny.dat", test::logText(0, 1700, 3650, test::circleRadii(40, 45)));
    seams::SetModalHandler([&](QDialog& d) {
        if (auto* f = qobject_cast<QFileDialog*>(&d)) f->selectFile(QString::fromStdString(tiny));
        return int(QDialog::Accepted);
    });
    TKidoriFrm& w = start();
    click(w.MeasuredBtn);
    ASSERT_EQ(w.PtnSelPnl->text(), "該当パターン数: 0");
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    click(w.BudomariCB);  // a condition change sets the rank to 1
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    EXPECT_FALSE(w.PtnSelEdt->isEnabled());
    click(w.K03Btn);
    EXPECT_EQ(w.PtnSelEdt->text(), "1");
    EXPECT_EQ(w.Patterns().SelectedNo, 1);
    EXPECT_GE(w.Patterns().Selected, 0);
}

// A log handed over with fewer candidates than the rank shows its last one, and the rank reads
// it: the field, the up-down and the rank the next log is shown at agree, without a run more.
TEST_F(KidoriTest, TheRankComesDownToALogsCountOfCandidates)
{
    TKidoriFrm& w = start();
    click(w.ShinmochiRG->Item(3));  // 両 方: kara01 has five candidates, kara02 two
    click(w.ExecBtn);
    ASSERT_EQ(w.PtnSelPnl->text(), "該当パターン数: 5");
    w.PtnSelUD->SetPosition(5);
    ASSERT_EQ(w.Patterns().SelectedNo, 5);
    const int before = runs();
    w.Main(dir.file("kara02.dat"), false, true);  // as a hand-off loads, the rank untouched
    ASSERT_EQ(w.PtnSelPnl->text(), "該当パターン数: 2");
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(w.PtnSelEdt->text(), "2");
    EXPECT_EQ(w.PtnSelUD->Position(), 2);
    EXPECT_EQ(w.Patterns().SelectedNo, 2);
    // What is shown is rank 2, as the field says.
    const int shown = w.Patterns().Selected;
    w.PtnSelUD->Step(-1);
    ASSERT_NE(w.Patterns().Selected, shown);
    w.PtnSelUD->Step(+1);
    EXPECT_EQ(w.Patterns().Selected, shown);

    // The next log with more candidates is shown at the rank the field reads.
    w.Main(dir.file("kara01.dat"), false, true);
    EXPECT_EQ(w.PtnSelEdt->text(), "2");
    const int atTwo = w.Patterns().Selected;
    w.PtnSelUD->Step(+1);
    w.PtnSelUD->Step(-1);
    EXPECT_EQ(w.Patterns().Selected, atTwo);
}

// Square timber is wanted at start-up only when the conditions in force ask for it.
TEST_F(KidoriTest, TheSquareMarkAtStartUpFollowsTheConditionsInForce)
{
    TKidoriFrm& w = start();
    ASSERT_EQ(w.YusenZRG->ItemIndex(), 1) << "a flat beam first, as shipped";
    EXPECT_EQ(w.SetJoken().YusenZaishu, 1);
    EXPECT_EQ(w.ShokakuLbl->text(), "正角0%");
    click(w.YusenZRG->Item(0));
    EXPECT_EQ(w.ShokakuLbl->text(), "+正角0%");
}

// 上へ and 下へ move the row the user has chosen, and nothing when none is.
TEST_F(KidoriTest, TheRelaxationOrderMovesOnlyAChosenRow)
{
    TKidoriFrm& w = start();
    std::vector<QString> opened, afterNone, afterChosen;
    seams::SetModalHandler([&](QDialog& d) {
        auto& k = dynamic_cast<TKanwaFrm&>(d);
        auto texts = [&] {
            std::vector<QString> t;
            for (int r = 0; r < k.KanwaCLB->count(); ++r) t.push_back(k.KanwaCLB->item(r)->text());
            return t;
        };
        opened = texts();
        EXPECT_TRUE(k.KanwaCLB->selectedItems().isEmpty()) << "a showing starts with no row chosen";
        // The list's current row, as it takes the focus, without a row chosen.
        k.KanwaCLB->setCurrentItem(k.KanwaCLB->item(1), QItemSelectionModel::NoUpdate);
        QTest::mouseClick(k.DownBtn, Qt::LeftButton);
        QTest::mouseClick(k.UpBtn, Qt::LeftButton);
        afterNone = texts();
        k.KanwaCLB->setCurrentRow(1);
        QTest::mouseClick(k.DownBtn, Qt::LeftButton);
        afterChosen = texts();
        return KanwaCancel;
    });
    click(w.KanwaSetBtn);
    click(w.KanwaSetBtn);  // the second showing too
    EXPECT_EQ(afterNone, opened);
    ASSERT_EQ(afterChosen.size(), 5u);
    EXPECT_EQ(afterChosen[2], opened[1]);
    EXPECT_EQ(afterChosen[1], opened[2]);
}

// The accessibility actions of a radio item (a screen reader's, a test tool's) move the group
// as a click does: one item ticked, and the settings rules run.
TEST_F(KidoriTest, ARadioItemTickedByItsAccessibilityActionMovesTheGroup)
{
    TKidoriFrm& w = start();
    ASSERT_TRUE(w.KomiCB->isChecked());
    auto act = [](QWidget* item, const QString& action) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->actionInterface(), nullptr);
        ASSERT_TRUE(a->actionInterface()->actionNames().contains(action)) << action.toStdString();
        a->actionInterface()->doAction(action);
    };
    auto ticked = [](TRadioGroup* g) {
        int n = 0;
        for (int i = 0; i < g->Count(); ++i) n += g->Item(i)->isChecked();
        return n;
    };
    act(w.YusenZRG->Item(0), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 0);
    EXPECT_EQ(ticked(w.YusenZRG), 1);
    EXPECT_FALSE(w.KomiCB->isChecked()) << "正角 first unticks 正角込み";
    EXPECT_EQ(w.SetJoken().YusenZaishu, 0);

    // Toggling the ticked item leaves it ticked; toggling another moves the choice.
    act(w.YusenZRG->Item(0), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(w.YusenZRG->Item(0)->isChecked());
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 0);
    act(w.YusenZRG->Item(2), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 2);
    EXPECT_EQ(ticked(w.YusenZRG), 1);
    EXPECT_EQ(ticked(w.ShinmochiRG), 1);
}

// The arrow keys move a radio group's choice and step an up-down; the main commands have keys,
// named in their tips.
TEST_F(KidoriTest, TheKeyboardReachesTheChoicesAndTheCommands)
{
    TKidoriFrm& w = start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.YusenZRG->Item(1)->setFocus();
    QTest::keyClick(w.YusenZRG->Item(1), Qt::Key_Down);
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 2);
    EXPECT_TRUE(w.YusenZRG->Item(2)->hasFocus());
    QTest::keyClick(w.YusenZRG->Item(2), Qt::Key_Down);
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 2) << "the last item stays";
    QTest::keyClick(w.YusenZRG->Item(2), Qt::Key_Up);
    QTest::keyClick(w.YusenZRG->Item(1), Qt::Key_Left);
    EXPECT_EQ(w.YusenZRG->ItemIndex(), 0);
    EXPECT_FALSE(w.KomiCB->isChecked()) << "the settings rules ran";

    w.MarumiEdt->setFocus();
    QTest::keyClick(w.MarumiEdt, Qt::Key_Up);
    EXPECT_EQ(w.MarumiEdt->text(), "6");
    EXPECT_EQ(w.MarumiUD->Position(), 6);
    QTest::keyClick(w.MarumiEdt, Qt::Key_Down);
    QTest::keyClick(w.MarumiEdt, Qt::Key_Down);
    EXPECT_EQ(w.MarumiEdt->text(), "4");

    QStringList opened;
    seams::SetModalHandler([&](QDialog& d) {
        opened << d.objectName();
        return int(QDialog::Rejected);
    });
    const struct {
        QKeySequence keys;
        QPushButton* button;
    } keys[] = {{QKeySequence::Open, w.MeasuredBtn}, {QKeySequence::Save, w.SaveBtn}, {QKeySequence(Qt::Key_F5), w.ExecBtn}};
    for (const auto& k : keys)
        EXPECT_TRUE(k.button->toolTip().contains(k.keys.toString(QKeySequence::NativeText))) << k.button->objectName().toStdString();
    // A button's key is an animated click: it is pressed for a moment, then clicked.
    auto press = [&](const QKeySequence& keys) {
        QTest::keySequence(&w, keys);
        QTest::qWait(200);
    };
    press(QKeySequence::Open);
    EXPECT_EQ(opened.value(0), "OpenDataDlg");
    press(QKeySequence::Print);
    EXPECT_EQ(opened.value(1), "PrintDlg");
    const int before = runs();
    press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(runs(), before + 1);
    press(QKeySequence::Save);
    EXPECT_EQ(w.EventTrace().last(), "SaveBtnClick");
}

// The window library's own dialogs speak the user's language: the open dialog of 計測データ and
// a message box's button under a Japanese locale.
TEST_F(KidoriTest, TheLibrarysDialogsAreInJapaneseUnderAJapaneseLocale)
{
    QTranslator* japanese = LoadTranslations(QLocale(QLocale::Japanese, QLocale::Japan));
    ASSERT_NE(japanese, nullptr) << "the system holds the window library's Japanese (qt6-translations-l10n)";
    QStringList buttons;
    seams::SetModalHandler([&](QDialog& d) {
        for (const QPushButton* b : d.findChildren<QPushButton*>()) buttons << b->text();
        return int(QDialog::Rejected);
    });
    TKidoriFrm& w = start();
    click(w.MeasuredBtn);
    EXPECT_TRUE(buttons.contains("開く(&O)") || buttons.contains("開く")) << buttons.join(' ').toStdString();
    EXPECT_TRUE(buttons.contains("キャンセル")) << buttons.join(' ').toStdString();
    EXPECT_FALSE(buttons.contains("&Open") || buttons.contains("Cancel")) << buttons.join(' ').toStdString();
    QMessageBox box(QMessageBox::NoIcon, "", "", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "キャンセル");
    QCoreApplication::removeTranslator(japanese);
    delete japanese;
}

namespace {

// The box around everything drawn (not white) in an image.
QRect inkBox(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 240) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// At every window size the drawing keeps its proportions: made again at the new size with one
// scale both ways, and a drawing not yet made again is shown scaled alike both ways.
TEST_F(KidoriTest, AResizedDrawingKeepsItsProportions)
{
    TKidoriFrm& w = start();
    EXPECT_LE(w.minimumSizeHint().width(), 960);
    EXPECT_LE(w.minimumSizeHint().height(), 700);
    for (const QSize size : {QSize(1366, 740), QSize(1000, 700), QSize(1800, 700), QSize(1100, 1000), QSize(300, 200)}) {
        w.resize(size);
        const QString what = QString("%1 x %2").arg(size.width()).arg(size.height());
        // Every control stays on the window.
        for (QWidget* c : {static_cast<QWidget*>(w.SaveBtn), static_cast<QWidget*>(w.DrawPtrnBtn),
                           static_cast<QWidget*>(w.OptimiseBtn), static_cast<QWidget*>(w.ShowExecPnl),
                           static_cast<QWidget*>(w.HantenBtn), static_cast<QWidget*>(w.ResetBtn),
                           static_cast<QWidget*>(w.ShokakuLbl), static_cast<QWidget*>(w.RuikeiKindLbl[2]),
                           static_cast<QWidget*>(w.SeisanLbl[2])}) {
            const QRect on = QRect(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(on)) << what.toStdString() << " " << c->objectName().toStdString();
        }
        EXPECT_EQ(w.XYImg->Bitmap().size(), w.XYImg->DeviceSize()) << what.toStdString() << ": made again";
        const int sx = TXYImage::PixelX(100) - TXYImage::PixelX(0), sy = TXYImage::PixelY(0) - TXYImage::PixelY(100);
        EXPECT_GT(sx, 0);
        EXPECT_NEAR(sx, sy, 1) << what.toStdString();
    }

    // A bitmap of another shape than its control is shown at one scale both ways.
    w.resize(1184, 690);
    const QRect drawn = inkBox(w.XYImg->Bitmap());
    w.XYImg->resize(w.XYImg->width() / 2, w.XYImg->height());
    const QImage shown = w.XYImg->grab().toImage();
    const QRect seen = inkBox(shown);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_NEAR(double(seen.width()) / seen.height(), double(drawn.width()) / drawn.height(), 0.03);
    // A click is mapped through the same scale: the centre of the control is the bitmap's.
    int x = -1, y = -1;
    auto c = QObject::connect(w.XYImg, &XYImageView::mouseDown, [&](Qt::MouseButton, int px, int py) { x = px, y = py; });
    seams::SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    const QSize bitmap = w.XYImg->Bitmap().size();
    QTest::mousePress(w.XYImg, Qt::LeftButton, {}, w.XYImg->rect().center());
    QObject::disconnect(c);
    EXPECT_NEAR(x, bitmap.width() / 2, 2);
    EXPECT_NEAR(y, bitmap.height() / 2, 2);
}

// リセット asks before it clears counts, which are kept nowhere else.
TEST_F(KidoriTest, ResetAsksBeforeItClearsTheCounts)
{
    TKidoriFrm& w = start();
    click(w.ResetBtn);
    EXPECT_TRUE(questions.isEmpty()) << "nothing to lose, nothing asked";
    click(w.KakuteiBtn);
    const QString counted = w.RuikeiMem->toPlainText();
    ASSERT_NE(counted, "0\n0\n0");
    answer = false;
    click(w.ResetBtn);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains("累計")) << questions[0].toStdString();
    EXPECT_EQ(w.RuikeiMem->toPlainText(), counted);
    answer = true;
    click(w.ResetBtn);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), "0\n0\n0");
    EXPECT_EQ(w.EventTrace().last(), "ResetBtnClick");
}

// Each count of the memo stands between the kind it counts and its target, on its own line,
// and the targets follow the targets dialog; リセット clears the counts, not the targets.
TEST_F(KidoriTest, EachCountStandsBetweenItsKindAndItsTarget)
{
    TKidoriFrm& w = start();
    const char* kinds[3] = {"正角", "平角24", "平角27"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.RuikeiKindLbl[i]->text(), kinds[i]);
        EXPECT_EQ(w.SeisanLbl[i]->text(), QString("/ %1").arg(w.Patterns().Seisan[i])) << "the settings file's";
    }

    auto setTargets = [&](QWidget* clicked, const QString& a, const QString& b, const QString& c) {
        seams::SetModalHandler([&, a, b, c](QDialog& d) {
            auto& s = dynamic_cast<TSeisanFrm&>(d);
            s.ShokakuEdt->setText(a);
            s.Hira24Edt->setText(b);
            s.Hira27Edt->setText(c);
            click(s.OKBtn);
            return s.result();
        });
        QTest::mouseClick(clicked, Qt::LeftButton);
        seams::SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    };
    setTargets(w.RuikeiMem->viewport(), "12", "345", "9999");
    EXPECT_EQ(w.SeisanLbl[0]->text(), "/ 12");
    EXPECT_EQ(w.SeisanLbl[1]->text(), "/ 345");
    EXPECT_EQ(w.SeisanLbl[2]->text(), "/ 9999");
    EXPECT_EQ(w.SeisanLbl[1]->toolTip(), w.RuikeiMem->toolTip());
    EXPECT_TRUE(w.RuikeiMem->toolTip().contains("合計: 10356"));
    // One too long for its place is cut visibly, and the hint has it whole.
    setTargets(w.RuikeiMem->viewport(), "1", "2", "2147483647");
    EXPECT_TRUE(w.SeisanLbl[2]->text().startsWith("/ 21")) << w.SeisanLbl[2]->text().toStdString();
    EXPECT_TRUE(w.SeisanLbl[2]->text().endsWith(QChar(0x2026))) << w.SeisanLbl[2]->text().toStdString();
    EXPECT_TRUE(w.SeisanLbl[2]->toolTip().contains("平角27cm: 2147483647"));
    // A click on a target opens the same dialog, and so does Enter on the memo reached with Tab.
    setTargets(w.SeisanLbl[1], "10", "20", "30");
    EXPECT_EQ(w.EventTrace().last(), "RuikeiMemClick");
    int opened = 0;
    seams::SetModalHandler([&](QDialog& d) {
        opened += qobject_cast<TSeisanFrm*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    EXPECT_NE(w.RuikeiMem->focusPolicy() & Qt::TabFocus, 0);
    QTest::keyClick(w.RuikeiMem, Qt::Key_Return);
    QTest::keyClick(w.RuikeiMem, Qt::Key_Space);
    EXPECT_EQ(opened, 2);
    seams::SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(w.SeisanLbl[0]->text(), "/ 10");
    EXPECT_EQ(w.SeisanLbl[2]->text(), "/ 30");

    // Side by side on each line, and wide enough for four digits.
    w.resize(w.minimumSizeHint());
    QApplication::processEvents();
    const QPoint memo = w.RuikeiMem->pos();
    for (int i = 0; i < 3; ++i) {
        QTextCursor line(w.RuikeiMem->document()->findBlockByNumber(i));
        const QRect r = w.RuikeiMem->cursorRect(line).translated(w.RuikeiMem->viewport()->mapTo(w.SettingPnl, QPoint(0, 0)));
        for (QLabel* l : {w.RuikeiKindLbl[i], w.SeisanLbl[i]}) {
            const int middle = l->geometry().center().y();
            EXPECT_TRUE(middle >= r.top() && middle <= r.bottom()) << l->objectName().toStdString() << " beside line " << i;
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->objectName().toStdString();
            EXPECT_TRUE(l->isVisible());
        }
        EXPECT_LE(w.RuikeiKindLbl[i]->geometry().right(), memo.x());
        EXPECT_GE(w.SeisanLbl[i]->geometry().left(), memo.x() + w.RuikeiMem->width());
        EXPECT_LE(w.SeisanLbl[i]->geometry().right(), w.SettingPnl->width());
    }
    EXPECT_LE(w.RuikeiMem->fontMetrics().horizontalAdvance("9999"), w.RuikeiMem->viewport()->width() - 2);
    EXPECT_LE(w.ShokakuLbl->fontMetrics().horizontalAdvance("+正角100%"), w.ShokakuLbl->contentsRect().width());
    EXPECT_LE(w.ShokakuLbl->geometry().right(), w.ResetBtn->geometry().left());

    // Counted, then cleared: the targets stay, and a screen reader hears each line whole.
    click(w.KakuteiBtn);
    const QStringList counted = w.RuikeiMem->toPlainText().split('\n');
    ASSERT_EQ(counted.size(), 3);
    EXPECT_EQ(w.RuikeiMem->accessibleDescription(),
              QString("正角 %1 / 10, 平角24 %2 / 20, 平角27 %3 / 30").arg(counted[0], counted[1], counted[2]));
    click(w.ResetBtn);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), "0\n0\n0");
    EXPECT_EQ(w.SeisanLbl[1]->text(), "/ 20");
    EXPECT_EQ(w.RuikeiMem->accessibleDescription(), "正角 0 / 10, 平角24 0 / 20, 平角27 0 / 30");
}

namespace {

// How often a window is shown.
struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) ++shows;
        return false;
    }
};

}  // namespace

// The browser and the wane view move in the open window: it is shown once, however often its
// buttons are pressed, and closes when it ends.
TEST_F(KidoriTest, TheBrowserAndTheWaneViewStayOpenWhileTheirButtonsArePressed)
{
    TKidoriFrm& w = start();
    ASSERT_GE(w.Patterns().Selected, 0);
    ShowCounter counter;
    QStringList statuses;
    seams::SetModalHandler([&](QDialog& d) {
        d.installEventFilter(&counter);
        if (auto* b = qobject_cast<TDispPtnFrm*>(&d)) {
            QTimer::singleShot(0, b, [&, b] {
                for (QPushButton* press : {b->NextBtn, b->NextBtn, b->PrevBtn, b->Next30Btn}) {
                    QTest::mouseClick(press, Qt::LeftButton);
                    statuses << b->StatusPanel->text();
                    EXPECT_TRUE(b->isVisible());
                }
                QTest::mouseClick(b->QuitBtn, Qt::LeftButton);
            });
        } else if (auto* m = qobject_cast<TMarumiFrm*>(&d)) {
            QTimer::singleShot(0, m, [&, m] {
                statuses << m->StatusPanel->text();
                QTest::mouseClick(m->HenkoBtn, Qt::LeftButton);
                statuses << m->StatusPanel->text();
                EXPECT_TRUE(m->isVisible());
                QTest::mouseClick(m->CancelBtn, Qt::LeftButton);
            });
        }
        const int closed = d.exec();
        d.removeEventFilter(&counter);
        return closed;
    });
    click(w.DrawPtrnBtn);
    EXPECT_EQ(counter.shows, 1);
    ASSERT_EQ(statuses.size(), 4);
    const QString of = QString("/%1)").arg(w.Patterns().Num);
    const QString expected[] = {"  表示パターン(1" + of, "  表示パターン(2" + of, "  表示パターン(1" + of,
                                "  表示パターン(31" + of};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(statuses[i].startsWith(expected[i])) << statuses[i].toStdString();

    statuses.clear();
    counter.shows = 0;
    const TBuzai& b = w.Patterns().Pattern[static_cast<std::size_t>(w.Patterns().Selected)].Buzai[0];
    const QPoint centre(TXYImage::PixelX(static_cast<float>(b.X + w.Log().NaisetsuEn.x)),
                        TXYImage::PixelY(static_cast<float>(b.Y + w.Log().NaisetsuEn.y)));
    const int edge = w.Log().MarumiEdge;
    QTest::mouseClick(w.XYImg, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(counter.shows, 1);
    ASSERT_EQ(statuses.size(), 2);
    EXPECT_NE(statuses[0], statuses[1]) << "the other section kind";
    EXPECT_EQ(w.Log().MarumiEdge, (edge + 1) % 2);
}

// A generation that gives up shows its message over the log alone, not over a member it had
// placed first.
TEST_F(KidoriTest, AFailedGenerationsMessageStandsOnTheLogAlone)
{
    TKidoriFrm& w = start();
    QImage failed;
    seams::SetModalHandler([&](QDialog& d) {
        if (auto* g = qobject_cast<TMakePtnFrm*>(&d); g && !g->LastGeneration().Ok) failed = g->XYImg->Bitmap().copy();
        return MakePtnAdopt;
    });
    int failures = 0;
    for (const double radius : {120.0, 135.0, 142.0, 148.0}) {
        const std::string log = dir.write("small.dat", test::logText(0, 1700, 3650, test::circleRadii(radius, radius + 5)));
        failed = QImage();
        w.Main(log, false, true);
        click(w.MakePtnBtn);
        if (failed.isNull()) continue;
        ++failures;
        // Members are drawn in green; the frame, the sections and the message are not.
        int green = 0;
        for (int y = 0; y < failed.height(); ++y)
            for (int x = 0; x < failed.width(); ++x) {
                const QRgb c = failed.pixel(x, y);
                green += qGreen(c) > 100 && qRed(c) < 60 && qBlue(c) < 60;
            }
        EXPECT_EQ(green, 0) << radius;
    }
    EXPECT_GT(failures, 0) << "no small log made the generation give up";
}

/*
 * Runs the demonstration inside the click handler of its button: the dialog is filled from the
 * settings, and once confirmed, nested loops go through the ticked conditions down to a single
 * step that draws, pauses, generates and pauses again. Since the handler does not return until the
 * run is over, a stop arrives as a second, nested call during a pause, and the two calls share the
 * main window's Termination flag. A step that sees the stop returns false, which each loop passes
 * outwards at once.
 */
#include "app/Demo.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/Controls.h"
#include "app/Kidori.h"
#include "app/MakePtn.h"
#include "app/Seams.h"
#include "app/Wait.h"
#include "core/Convert.h"
#include "render/QtCanvas.h"

namespace lumbrevia {

namespace {

constexpr int DemoWidth = 136;
constexpr int DemoHeight = 287;
// Has to match the number of strings the constructor puts into DemoCLB: QListWidget::item gives
// null for a row past the last, and Ticked and SetTicked use the result unchecked.
constexpr int DemoItems = 6;

// A field that holds a whole number of milliseconds, in digits only.
bool holdsInteger(const QLineEdit* edit)
{
    // Both tests are needed. toInt alone accepts a sign, as in +5, and the digits alone accept
    // 99999999999, which does not fit an int.
    static const QRegularExpression digits("^[0-9]+$");
    bool ok = false;
    edit->text().toInt(&ok);
    return ok && digits.match(edit->text()).hasMatch();
}

int waitOf(const QLineEdit* edit) { return TextToInteger(edit->text().toStdString()); }

}  // namespace

TDemoFrm::TDemoFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("DemoFrm");
    setWindowTitle("デモ・モードの設定");
    QFont font = DrawingFont(9);
    // A size in pixels rather than points keeps the text in proportion to the fixed pixel geometry
    // below, whatever the screen resolution.
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(DemoWidth, DemoHeight);

    JokenLbl = new QLabel("変更する条件", this);
    JokenLbl->setObjectName("JokenLbl");
    JokenLbl->setGeometry(8, 6, 120, 16);
    DemoCLB = new QListWidget(this);
    DemoCLB->setObjectName("DemoCLB");
    DemoCLB->setGeometry(8, 22, 120, 106);
    // The order is a contract: the row number is the item index in Ticked, in DemoChecked and in
    // the loops of Demonstration, so moving a string changes what its tick does.
    for (const char* item : {"優先材種", "正角込み", "心持ち許容", "回し挽き", "原木のデータ", "丸太の回転"}) {
        auto* it = new QListWidgetItem(item, DemoCLB);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        it->setCheckState(Qt::Unchecked);
    }

    WaitLbl = new QLabel("待ち時間 (msec)", this);
    WaitLbl->setObjectName("WaitLbl");
    WaitLbl->setGeometry(8, 134, 120, 16);
    // Keeps out everything but digits while typing, yet lets through an empty field and a number
    // too large for an int; ExecBtnClick refuses those.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    Wait1Lbl = new QLabel("選択表示後", this);
    Wait1Lbl->setObjectName("Wait1Lbl");
    Wait1Lbl->setGeometry(14, 154, 60, 16);
    Wait1Edt = new QLineEdit("150", this);
    Wait1Edt->setObjectName("Wait1Edt");
    Wait1Edt->setGeometry(76, 152, 52, 20);
    Wait1Edt->setValidator(digits);
    Wait2Lbl = new QLabel("自動生成後", this);
    Wait2Lbl->setObjectName("Wait2Lbl");
    Wait2Lbl->setGeometry(14, 178, 60, 16);
    Wait2Edt = new QLineEdit("500", this);
    Wait2Edt->setObjectName("Wait2Edt");
    Wait2Edt->setGeometry(76, 176, 52, 20);
    Wait2Edt->setValidator(digits);

    RepeatCB = new QCheckBox("繰り返し実行", this);
    RepeatCB->setObjectName("RepeatCB");
    RepeatCB->setGeometry(8, 204, 120, 18);
    RepeatCB->setChecked(true);

    ExecBtn = new QPushButton("デ モ 開 始", this);
    ExecBtn->setObjectName("ExecBtn");
    ExecBtn->setGeometry(8, 228, 120, 26);
    ExecBtn->setDefault(true);
    CancelBtn = new QPushButton("キャンセル", this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(8, 258, 120, 24);
    connect(ExecBtn, &QPushButton::clicked, this, &TDemoFrm::ExecBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool TDemoFrm::Ticked(int item) const { return DemoCLB->item(item)->checkState() == Qt::Checked; }

void TDemoFrm::SetTicked(int item, bool ticked)
{
    DemoCLB->item(item)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

int TDemoFrm::Wait1() const { return waitOf(Wait1Edt); }
int TDemoFrm::Wait2() const { return waitOf(Wait2Edt); }
bool TDemoFrm::Repeat() const { return RepeatCB->isChecked(); }

// The first field that fails gets the focus with its text selected, so typing replaces it.
// Reaching accept means both fields convert, which the run relies on when it calls Wait1 and
// Wait2.
void TDemoFrm::ExecBtnClick()
{
    for (QLineEdit* edit : {Wait1Edt, Wait2Edt}) {
        if (!holdsInteger(edit)) {
            seams::ShowMessage(DemoWaitRefused);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    accept();
}

namespace {

// The nested loops of one run, outermost first. The ticks are read afresh at every test; each
// control set from here raises its change notification, so the settings handler keeps the
// panel consistent before the step's pipeline reads it. False: the run is to end (stopped, or
// the program ending).
class Demonstration {
public:
    Demonstration(TKidoriFrm& f, const TDemoFrm& d) : f_(f), d_(d) {}

    // At least one pass is made, and a stop leaves without asking Repeat. The loops do not put the
    // earlier settings back: the last values tried remain in the records and controls.
    void Run()
    {
        do {
            if (!priorities()) return;
        } while (d_.Repeat());
    }

private:
    bool priorities()
    {
        // The scheme of all the loops below: a ticked condition runs through its values, an
        // unticked one makes a single pass and leaves its setting as it stands.
        const int last = d_.Ticked(0) ? 2 : 0;
        for (int y = 0; y <= last; ++y) {
            if (d_.Ticked(0)) {
                // The record is written directly as well, because SetItemIndex notifies nobody
                // when the index is already y.
                f_.SetJoken().YusenZaishu = y;
                f_.YusenZRG->SetItemIndex(y);
            }
            if (!mixing()) return false;
        }
        return true;
    }

    bool mixing()
    {
        // Depends on the priority set by the loop outside: with both ticked, priority 0 gives Komi
        // 0 alone, while 1 and 2 give Komi 1 and then 0.
        const int first = d_.Ticked(1) && f_.SetJoken().YusenZaishu > 0 ? 1 : 0;
        for (int k = first; k >= 0; --k) {
            if (d_.Ticked(1)) {
                f_.SetJoken().Komi = k;
                f_.KomiCB->setChecked(k == 1);
            }
            if (!pith()) return false;
        }
        return true;
    }

    bool pith()
    {
        // The range follows from Komi and YusenZaishu as the outer loops left them, so this loop
        // has to stay inside those. Komi 1 gives 0 to 3, otherwise a priority above 0 gives 2
        // alone, and priority 0 gives 0 and 1. With the first three items ticked that is 2 + 5 + 5
        // = 12 combinations, and with all six 12 × 2 × 5 × 5 = 600 steps a pass, provided the
        // settings handler leaves the values as set.
        int first = 0, last = 0;
        if (d_.Ticked(2)) {
            if (f_.SetJoken().Komi == 1) last = 3;
            else if (f_.SetJoken().YusenZaishu > 0) first = last = 2;
            else last = 1;
        }
        for (int s = first; s <= last; ++s) {
            if (d_.Ticked(2)) {
                f_.SetJoken().Shinmochi = s;
                f_.ShinmochiRG->SetItemIndex(s);
            }
            if (!rotatingSawing()) return false;
        }
        return true;
    }

    bool rotatingSawing()
    {
        const int last = d_.Ticked(3) ? 1 : 0;
        for (int m = 0; m <= last; ++m) {
            if (d_.Ticked(3)) {
                f_.SetJoken().Mawashi = m;
                f_.MawashiCB->setChecked(m == 1);
            }
            if (!logs()) return false;
        }
        return true;
    }

    bool logs()
    {
        // Unticked, the one pass keeps the current log and n goes unused; ticked, n picks
        // kara01.dat to kara05.dat. ExecDir is joined without a separator and must end in one.
        const int last = d_.Ticked(4) ? 5 : 1;
        for (int n = 1; n <= last; ++n)
            if (!orientations(n)) return false;
        return true;
    }

    bool orientations(int n)
    {
        const int last = d_.Ticked(5) ? 4 : 0;
        for (int r = 0; r <= last; ++r) {
            if (d_.Ticked(5)) f_.Patterns().SetRotation = r;
            const std::string log =
                d_.Ticked(4) ? f_.Log().ExecDir + "kara0" + std::to_string(n) + ".dat" : f_.Log().FilePath;
            if (!step(log)) return false;
        }
        return true;
    }

    // The default pattern drawn, the log oriented for generation, a pause, the generated
    // pattern shown, a pause. A stop asked for during the pauses takes effect here.
    bool step(const std::string& log)
    {
        f_.Main(log, false, true);
        f_.Main(log, true, false);
        // A stop in this pause returns before the generation window has been opened, so there is
        // nothing to close.
        if (!WaitWithMessages(d_.Wait1())) return false;
        f_.MakePtnFrm->FormShow();
        f_.MakePtnFrm->show();
        // The result is kept rather than returned at once, so that the generation window is closed
        // on a stop too.
        const bool goingOn = WaitWithMessages(d_.Wait2());
        f_.MakePtnFrm->close();
        return goingOn && !f_.Termination();
    }

    TKidoriFrm& f_;
    const TDemoFrm& d_;
};

}  // namespace

void DemoBtnClick(TKidoriFrm& kidori, TDemoFrm& demoFrm)
{
    // Termination false means a run is going on further up the call stack; setting the flag is all
    // this call may do, since that run still uses both windows.
    if (!kidori.Termination()) {
        kidori.SetTermination(true);
        return;
    }
    for (int i = 0; i < DemoItems; ++i) demoFrm.SetTicked(i, kidori.SetJoken().DemoChecked[static_cast<std::size_t>(i)]);
    // Cancelling returns before Finish exists, so DemoChecked keeps its old ticks.
    if (seams::ShowModal(demoFrm) != QDialog::Accepted) return;

    kidori.DemoBtn->setText(DemoRunningCaption);
    kidori.SetTermination(false);
    // The destructor does the tidying so that it also happens when an exception leaves Run. If
    // Termination stayed false, the next click would be taken for a stop instead of a start.
    struct Finish {
        TKidoriFrm& f;
        const TDemoFrm& d;
        ~Finish()
        {
            for (int i = 0; i < DemoItems; ++i) f.SetJoken().DemoChecked[static_cast<std::size_t>(i)] = d.Ticked(i);
            f.DemoBtn->setText(DemoIdleCaption);
            f.SetTermination(true);
        }
    } finish{kidori, demoFrm};
    Demonstration(kidori, demoFrm).Run();
}

void ConnectDemoBtn(TKidoriFrm& kidori, TDemoFrm& demoFrm)
{
    // Both windows are captured by reference. With the dialog as context object, Qt drops the
    // connection when the dialog is destroyed.
    QObject::connect(kidori.DemoBtn, &QPushButton::clicked, &demoFrm, [&kidori, &demoFrm] { DemoBtnClick(kidori, demoFrm); });
}

}  // namespace lumbrevia

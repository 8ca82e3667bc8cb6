#pragma once
// The demonstration: unattended, the main window steps through combinations of the sawing
// conditions, the sample logs and the log orientations, and for each step shows the selected
// default pattern and then a generated one, pausing after each. Its dialog chooses what is
// varied and how long the pauses last; the button that starts a run stops it.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace lumbrevia {

class TKidoriFrm;

inline constexpr const char* DemoIdleCaption = "デモンストレーション";
inline constexpr const char* DemoRunningCaption = "デモ実行中...中止";
inline constexpr const char* DemoWaitRefused = "待ち時間 (msec) には整数を入力してください.";

// デモ・モードの設定: which of the six conditions the run varies, the two pauses, and whether
// the run starts again after its last step.
class TDemoFrm : public QDialog {
    Q_OBJECT
public:
    explicit TDemoFrm(QWidget* parent = nullptr);

    // Item i of DemoCLB: 0 優先材種, 1 正角込み, 2 心持ち許容, 3 回し挽き, 4 原木のデータ,
    // 5 丸太の回転.
    bool Ticked(int item) const;
    void SetTicked(int item, bool ticked);
    // The pauses in milliseconds, read from their fields; a field that holds no integer is a
    // conversion error (the dialog does not confirm with one).
    int Wait1() const;
    int Wait2() const;
    bool Repeat() const;

    QLabel* JokenLbl;
    QListWidget* DemoCLB;
    QLabel* WaitLbl;
    QLabel* Wait1Lbl;
    QLineEdit* Wait1Edt;
    QLabel* Wait2Lbl;
    QLineEdit* Wait2Edt;
    QCheckBox* RepeatCB;
    QPushButton* ExecBtn;
    QPushButton* CancelBtn;

public slots:
    // Confirms, unless a wait field holds no integer: that is said, and the dialog stays.
    void ExecBtnClick();
};

// The handler of the main window's DemoBtn. While a run goes on it only asks the run to stop,
// which it does at the end of its current step. Otherwise it shows the dialog, ticked from
// SetJoken.DemoChecked, and runs the demonstration confirmed there; however the run ends
// (finished, stopped, an error), the dialog's ticks go back into DemoChecked, the button reads
// デモンストレーション again and Termination is true. Each step shows the main window's
// generation window without making it modal, which generates and draws a pattern for the log
// as the step left it, and closes it again.
void DemoBtnClick(TKidoriFrm& kidori, TDemoFrm& demoFrm);

// DemoBtn of the main window to DemoBtnClick with this dialog.
void ConnectDemoBtn(TKidoriFrm& kidori, TDemoFrm& demoFrm);

}  // namespace lumbrevia

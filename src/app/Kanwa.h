#pragma once
// The relaxation-order dialog: which relaxations may be applied, and in which order. It edits
// the main window's pattern table in place as the user acts; the caller keeps a copy to restore
// on キャンセル.

#include <QDialog>

#include "core/Records.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace lumbrevia {

inline constexpr const char* KanwaCaption = "木取り条件の緩和";
inline constexpr int KanwaConfirm = 1;  // 設定確定
inline constexpr int KanwaCancel = 2;   // キャンセル

class TKanwaFrm : public QDialog {
    Q_OBJECT
public:
    TKanwaFrm(QWidget* parent, TPatterns& patterns);

    // The rows from the order in the table; done before every showing.
    void FormShow();
    void FillRelaxationList();

    QLabel* KanwaLbl;
    QListWidget* KanwaCLB;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    void reject() override;

private:
    void KanwaCLBClickCheck();
    void UpBtnClick();
    void DownBtnClick();
    void move(bool down);

    TPatterns& patterns_;
    bool filling_ = false;
};

}  // namespace lumbrevia

/*
 * Shows the five relaxations as a checkable list in order of rank and edits them directly in the
 * caller's TPatterns. Ticks go through CheckRelaxations and moves through MoveRelaxation; after a
 * move the list is filled again from the records, which stay the one source of its order. FormShow
 * has to run at each showing to load the current state. The buttons close the dialog with
 * KanwaConfirm or KanwaCancel as its result.
 */
#include "app/Kanwa.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/Controls.h"
#include "selection/Kanwa.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 142;
constexpr int ClientHeight = 190;

}  // namespace

// The reference is kept, so the patterns must outlive the dialog. Ticks and moves reach them at
// once, before 設定確定 is pressed; the result code is what tells the caller of a cancel.
TKanwaFrm::TKanwaFrm(QWidget* parent, TPatterns& patterns)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), patterns_(patterns)
{
    setObjectName("KanwaFrm");
    setWindowTitle(KanwaCaption);
    setFixedSize(ClientWidth, ClientHeight);

    KanwaLbl = MakeLabel("適用の可否と順位", this, 4, 4, ClientWidth - 8);
    KanwaLbl->setObjectName("KanwaLbl");
    KanwaLbl->setAlignment(Qt::AlignCenter);
    KanwaCLB = new QListWidget(this);
    KanwaCLB->setObjectName("KanwaCLB");
    KanwaCLB->setGeometry(8, 22, ClientWidth - 16, 98);
    for (const char* name : KanwaNames) {
        auto* item = new QListWidgetItem(QString::fromUtf8(name), KanwaCLB);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    UpBtn = MakeButton("UpBtn", "上へ", this, 8, 124, 61, 24);
    DownBtn = MakeButton("DownBtn", "下へ", this, 73, 124, 61, 24);
    DownBtn->setToolTip("下へ");
    OKBtn = MakeButton("OKBtn", "設定確定", this, 8, 158, 61, 26);
    CancelBtn = MakeButton("CancelBtn", "キャンセル", this, 73, 158, 61, 26);

    // itemChanged fires for a change of text as well as of tick, so filling the list by program
    // would run the handler without the filling_ guard.
    connect(KanwaCLB, &QListWidget::itemChanged, this, [this] {
        if (!filling_) KanwaCLBClickCheck();
    });
    connect(UpBtn, &QPushButton::clicked, this, &TKanwaFrm::UpBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TKanwaFrm::DownBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(KanwaConfirm); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(KanwaCancel); });
}

void TKanwaFrm::FormShow()
{
    FillRelaxationList();
    // Each showing starts with no row chosen: 上へ and 下へ move only a row the user has chosen.
    KanwaCLB->setCurrentRow(-1);
    KanwaCLB->clearSelection();
}

// Without the flag, the first setText would send the ticks of a half-filled list back into the
// patterns. The loop needs rows 0 to 4 to exist, so KanwaNames must supply at least five names.
void TKanwaFrm::FillRelaxationList()
{
    filling_ = true;
    const auto rows = RelaxationRows(patterns_);
    for (int r = 0; r < 5; ++r) {
        QListWidgetItem* item = KanwaCLB->item(r);
        item->setText(QString::fromStdString(rows[static_cast<std::size_t>(r)].Name));
        item->setCheckState(rows[static_cast<std::size_t>(r)].Checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
}

// All five ticks are sent together, in the order of the rows shown, whichever one changed.
void TKanwaFrm::KanwaCLBClickCheck()
{
    std::array<bool, 5> checked{};
    for (int r = 0; r < 5; ++r) checked[static_cast<std::size_t>(r)] = KanwaCLB->item(r)->checkState() == Qt::Checked;
    CheckRelaxations(checked, patterns_);
}

void TKanwaFrm::move(bool down)
{
    // The current row alone is no choice: the list makes its first row current when it takes
    // the focus, with nothing selected.
    const QList<QListWidgetItem*> chosen = KanwaCLB->selectedItems();
    if (chosen.size() != 1) return;
    const int row = KanwaCLB->row(chosen.first());
    if (row < 0 || row > 4) return;
    // MoveRelaxation returns the row to make current, so the selection can follow the moved entry
    // and a repeated click moves it further. The texts and ticks are refilled afterwards because
    // the rows themselves stay in place.
    KanwaCLB->setCurrentRow(MoveRelaxation(down, row, patterns_));
    FillRelaxationList();
}

void TKanwaFrm::UpBtnClick() { move(false); }

void TKanwaFrm::DownBtnClick() { move(true); }

// Escape cancels like キャンセル (the window has no close box).
void TKanwaFrm::reject() { done(KanwaCancel); }

}  // namespace lumbrevia

/*
 * Lets the user pick an orientation and two display options, and hands them back through its
 * public controls and a result code, storing nothing in the records itself.
 */
#include "app/Rotation.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/Controls.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 178;
constexpr int ClientHeight = 196;

}  // namespace

TRotationFrm::TRotationFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("RotationFrm");
    setWindowTitle(RotationCaption);
    setFixedSize(ClientWidth, ClientHeight);

    // The order matters: the index chosen here is read and written as SetRotation, and TMakePtnFrm
    // rewords these five items by position.
    RotationRG = new TRadioGroup("向きの選択", {"曲がりを上に", "短軸を鉛直に", "末口心を左に", "末口心を右に", "末口心を上に"},
                                 1, this);
    RotationRG->setObjectName("RotationRG");
    RotationRG->setGeometry(8, 6, ClientWidth - 16, 104);
    RotationRG->SetItemIndex(0);
    MagariCB = MakeCheckBox("MagariCB", "曲がり方向の表示", true, this, 12, 116, ClientWidth - 20);
    TanjikuCB = MakeCheckBox("TanjikuCB", "短軸方向の表示", true, this, 12, 136, ClientWidth - 20);
    OKBtn = MakeButton("OKBtn", "設定更新", this, 8, 162, 78, 26);
    CancelBtn = MakeButton("CancelBtn", "キャンセル", this, 92, 162, 78, 26);
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(RotationConfirm); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(RotationCancel); });
}

// Without this override Escape would end with QDialog's 0 instead of the dialog's own cancel code.
void TRotationFrm::reject() { done(RotationCancel); }

}  // namespace lumbrevia

#pragma once
// The rotation dialog: the orientation of the log for automatic generation, and whether the
// result drawing shows the bow arrow and the short axis.

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace lumbrevia {

class TRadioGroup;

inline constexpr const char* RotationCaption = "原木回転の設定";
inline constexpr int RotationConfirm = 1;  // 設定更新
inline constexpr int RotationCancel = 2;   // キャンセル

class TRotationFrm : public QDialog {
    Q_OBJECT
public:
    explicit TRotationFrm(QWidget* parent);

    // Escape cancels like キャンセル (the window has no close box).
    void reject() override;

    TRadioGroup* RotationRG;
    QCheckBox* MagariCB;
    QCheckBox* TanjikuCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace lumbrevia

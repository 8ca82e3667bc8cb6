#pragma once
// The production-targets dialog: one target per lumber kind, taken only when all three are whole
// numbers.

#include <QDialog>
#include <array>
#include <optional>

#include "core/Records.h"

class QLineEdit;
class QPushButton;

namespace lumbrevia {

inline constexpr const char* SeisanCaption = "生産量の設定";

class TSeisanFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSeisanFrm(QWidget* parent);

    void SetTargets(const TProduction& seisan);
    // The three targets when every edit holds a whole number.
    std::optional<std::array<int, 3>> Targets() const;

    // 設定確定: closes only with three whole numbers; otherwise says so and stays open.
    void accept() override;

    QLineEdit* ShokakuEdt;
    QLineEdit* Hira24Edt;
    QLineEdit* Hira27Edt;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace lumbrevia

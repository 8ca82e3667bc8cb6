#pragma once
// The price-list dialog (価格表): the mill's price per m³ of finished lumber for each kind of the
// pattern file, and, ticked, per m³ of log; 価格表を使う unticked means no price list (no value
// shown anywhere). Taken only when every price used is a number from 0 to 100,000,000 円.

#include <QDialog>
#include <optional>

#include "core/Prices.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace lumbrevia {

inline constexpr const char* KakakuCaption = "価格表";

class TKakakuFrm : public QDialog {
    Q_OBJECT
public:
    explicit TKakakuFrm(QWidget* parent);

    void SetPrices(const std::optional<TPriceList>& prices);
    // The price list as the dialog holds it: none when 価格表を使う is unticked; nothing valid
    // (ok false) when a price used is no price.
    struct Entry {
        bool Ok = false;
        std::optional<TPriceList> Prices;
    };
    Entry Prices() const;

    // 確 定: closes only with sound prices; otherwise says so and stays open.
    void accept() override;

    QCheckBox* UseCB;
    QLineEdit* ShokakuEdt;
    QLineEdit* Hira24Edt;
    QLineEdit* Hira27Edt;
    QCheckBox* LogCB;
    QLineEdit* LogEdt;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    void enableFields();
};

}  // namespace lumbrevia

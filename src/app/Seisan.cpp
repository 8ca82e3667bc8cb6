/*
 * Edits three production targets and refuses to confirm while one of them is not a whole number of
 * at least 0. SetTargets fills the fields before showing; after confirmation the opener reads them
 * through Targets, as the dialog keeps no separate copy.
 */
#include "app/Seisan.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "app/Controls.h"
#include "app/Seams.h"
#include "core/Convert.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 200;
constexpr int ClientHeight = 132;

}  // namespace

TSeisanFrm::TSeisanFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("SeisanFrm");
    setWindowTitle(SeisanCaption);
    setFixedSize(ClientWidth, ClientHeight);

    MakeLabel("正角：", this, 16, 14, 80);
    MakeLabel("平角24cm：", this, 16, 40, 80);
    MakeLabel("平角27cm：", this, 16, 66, 80);
    ShokakuEdt = MakeEdit("ShokakuEdt", "999", this, 104, 12, 64);
    Hira24Edt = MakeEdit("Hira24Edt", "999", this, 104, 38, 64);
    Hira27Edt = MakeEdit("Hira27Edt", "999", this, 104, 64, 64);
    for (QLineEdit* e : {ShokakuEdt, Hira24Edt, Hira27Edt}) e->setAlignment(Qt::AlignCenter);
    // The pattern also matches an empty field, so this does not replace the check in Targets.
    ShokakuEdt->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), ShokakuEdt));
    OKBtn = MakeButton("OKBtn", "設定確定", this, 16, 96, 80, 26);
    CancelBtn = MakeButton("CancelBtn", "キャンセル", this, 104, 96, 80, 26);
    connect(OKBtn, &QPushButton::clicked, this, &TSeisanFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TSeisanFrm::reject);
}

void TSeisanFrm::SetTargets(const TProduction& seisan)
{
    // Positions 0, 1 and 2 are the same ones Targets returns, so both have to change together.
    ShokakuEdt->setText(QString::number(seisan[0]));
    Hira24Edt->setText(QString::number(seisan[1]));
    Hira27Edt->setText(QString::number(seisan[2]));
}

std::optional<std::array<int, 3>> TSeisanFrm::Targets() const
{
    std::array<int, 3> t{};
    const QLineEdit* edits[3] = {ShokakuEdt, Hira24Edt, Hira27Edt};
    for (int i = 0; i < 3; ++i) {
        // Text that cannot be converted arrives as an exception and becomes an empty result, like
        // a negative number. Fields of 12, 0 and 5 give {12, 0, 5}; with -5 in one of them there
        // is no result at all.
        try {
            t[static_cast<std::size_t>(i)] = TextToInteger(edits[i]->text().toStdString());
            if (t[static_cast<std::size_t>(i)] < 0) return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return t;
}

void TSeisanFrm::accept()
{
    if (!Targets()) {
        seams::ShowMessage("生産量には 0 以上の整数を入力してください.");
        // Returning without the base call keeps the dialog open with the entries as typed.
        return;
    }
    QDialog::accept();
}

}  // namespace lumbrevia

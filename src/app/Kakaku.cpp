/*
 * Lets the user enter lumber and log prices, and applies them in the main window. The dialog half
 * converts between an optional price list and its fields, and refuses to close on a list that does
 * not parse. The main window half keeps the list in prices_, loads and saves it with the user
 * settings, and refreshes the candidates and the value shown when it changes. An empty prices_
 * means that no value is shown, and showValue hides the value controls accordingly.
 */
#include "app/Kakaku.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <functional>

#include "app/Controls.h"
#include "app/Kidori.h"
#include "app/Seams.h"
#include "files/UserSettings.h"
#include "selection/Kakaku.h"
#include "selection/Zaiseki.h"

namespace lumbrevia {

namespace {

constexpr int ClientWidth = 260;
constexpr int ClientHeight = 190;

// Fixed notation without a precision writes the shortest digits that read back as the same number:
// 45000 gives "45000" and 0.5 gives "0.5". It uses neither an exponent nor the locale's decimal
// sign, so the field can be parsed again.
QString priceText(Real v)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    (void)ec;
    return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

}  // namespace

TKakakuFrm::TKakakuFrm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("KakakuFrm");
    setWindowTitle(KakakuCaption);
    setFixedSize(ClientWidth, ClientHeight);

    UseCB = MakeCheckBox("UseCB", "価格表を使う（仕上げ材積 1 m³ あたり）", false, this, 12, 8, 240);
    MakeLabel("正角：", this, 24, 36, 90);
    MakeLabel("平角24cm：", this, 24, 62, 90);
    MakeLabel("平角27cm：", this, 24, 88, 90);
    ShokakuEdt = MakeEdit("ShokakuEdt", "0", this, 116, 34, 96);
    Hira24Edt = MakeEdit("Hira24Edt", "0", this, 116, 60, 96);
    Hira27Edt = MakeEdit("Hira27Edt", "0", this, 116, 86, 96);
    LogCB = MakeCheckBox("LogCB", "原木 1 m³：", false, this, 12, 114, 100);
    LogEdt = MakeEdit("LogEdt", "0", this, 116, 112, 96);
    for (QLineEdit* e : {ShokakuEdt, Hira24Edt, Hira27Edt, LogEdt}) e->setAlignment(Qt::AlignRight);
    for (int y : {36, 62, 88, 114}) MakeLabel("円", this, 216, y, 20);
    OKBtn = MakeButton("OKBtn", "確 定", this, 40, 150, 80, 26);
    CancelBtn = MakeButton("CancelBtn", "キャンセル", this, 136, 150, 80, 26);
    connect(OKBtn, &QPushButton::clicked, this, &TKakakuFrm::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TKakakuFrm::reject);
    // toggled also fires when the program changes a tick, so SetPrices enables the right fields as
    // well. It does not fire for an unchanged tick, hence the direct call below for the starting
    // state.
    connect(UseCB, &QCheckBox::toggled, this, [this] { enableFields(); });
    connect(LogCB, &QCheckBox::toggled, this, [this] { enableFields(); });
    enableFields();
}

void TKakakuFrm::enableFields()
{
    const bool use = UseCB->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ShokakuEdt, Hira24Edt, Hira27Edt, LogCB}) w->setEnabled(use);
    // The log price needs both ticks: with the list switched off, a tick left in LogCB does not
    // open its field.
    LogEdt->setEnabled(use && LogCB->isChecked());
}

// Without a list the fields are filled from a default TPriceList and disabled, so texts from an
// earlier showing do not remain. A list without a log price shows 0 in that field and leaves LogCB
// unticked.
void TKakakuFrm::SetPrices(const std::optional<TPriceList>& prices)
{
    UseCB->setChecked(prices.has_value());
    const TPriceList p = prices.value_or(TPriceList{});
    ShokakuEdt->setText(priceText(p.PerM3[0]));
    Hira24Edt->setText(priceText(p.PerM3[1]));
    Hira27Edt->setText(priceText(p.PerM3[2]));
    LogCB->setChecked(p.LogPerM3.has_value());
    LogEdt->setText(priceText(p.LogPerM3.value_or(0.0)));
    enableFields();
}

// Two results carry no list and must be told apart by Ok: true means the user wants no prices,
// false means that a text did not parse. Fields of 45000, 50000 and 52000 with a log price of
// 15000 are parsed as "45000,50000,52000,15000"; with LogCB unticked the fourth part is left out.
TKakakuFrm::Entry TKakakuFrm::Prices() const
{
    Entry e;
    if (!UseCB->isChecked()) {
        e.Ok = true;
        return e;
    }
    // The command line's reading of a price list, so that both take the same prices.
    std::string text = ShokakuEdt->text().trimmed().toStdString() + "," + Hira24Edt->text().trimmed().toStdString() +
                       "," + Hira27Edt->text().trimmed().toStdString();
    if (LogCB->isChecked()) text += "," + LogEdt->text().trimmed().toStdString();
    e.Prices = ParsePriceList(text);
    e.Ok = e.Prices.has_value();
    return e;
}

// Returning without calling QDialog::accept is what keeps the dialog open. A caller that sees
// Accepted can therefore take Prices() without looking at Ok.
void TKakakuFrm::accept()
{
    if (!Prices().Ok) {
        seams::ShowMessage("価格には 0 から 100000000 までの数（円）を入力してください.");
        return;
    }
    QDialog::accept();
}

// The price list in the main window.

void TKidoriFrm::createValueControls(QWidget* p)
{
    KakakuBtn = MakeButton("KakakuBtn", "価格表...", p, 764, 6, 60, 24);
    KakakuBtn->setToolTip(QString::fromUtf8("仕上げ材積 1 m³ あたりの材種ごとの価格 (と原木の価格)"));
    // Under the yield; shown only with a price list, so that without one the window is as it was.
    ValueEdt = MakeEdit("ValueEdt", " 価値: —", p, 6, 56, 200, true);
    ValueOrderCB = MakeCheckBox("ValueOrderCB", "表示順： 価値", false, p, 212, 58, 110);
    ValueOrderCB->setAutoFillBackground(true);
    ValueOrderCB->setToolTip(QString::fromUtf8("候補を価値の順に並べる (設定ファイルの表示順はそのまま)"));
    ValueEdt->hide();
    ValueOrderCB->hide();
    KakakuFrm = new TKakakuFrm(this);
    connect(KakakuBtn, &QPushButton::clicked, this, &TKidoriFrm::KakakuBtnClick);
    // clicked rather than toggled: the setChecked in loadPriceList must not run the handler, which
    // would write the settings back and rebuild the candidates during loading.
    connect(ValueOrderCB, &QCheckBox::clicked, this, &TKidoriFrm::ValueOrderCBClick);
}

// If reading throws, the assignment has not happened, so user still holds its defaults and the
// rest runs with those after the message.
void TKidoriFrm::loadPriceList()
{
    TUserSettings user;
    try {
        user = ReadUserSettings(UserSettingsPath(SettingsPath()));
    } catch (const std::exception& e) {
        seams::ShowMessage(QString::fromStdString(e.what()));  // no price list then
    }
    prices_ = user.Prices;
    ValueOrderCB->setChecked(user.OrderByValue);
    showValue();
}

void TKidoriFrm::showValue()
{
    ValueEdt->setVisible(prices_.has_value());
    ValueOrderCB->setVisible(prices_.has_value());
    // Leaving here protects the dereference of prices_ below.
    if (!prices_) return;
    const TValue v = ShownValueOf(Log(), Zaishu(), Patterns(), *prices_);
    ValueEdt->setText(QString::fromStdString(ValueText(v, ShowsPattern(Patterns()))));
}

// The file is read again before the change so that settings the callback does not touch are
// written back as they were. A callback returning false cancels the write. True means that the
// change was made, not that it reached the disk: a failed write is reported here and still returns
// true.
bool TKidoriFrm::KeepInUserSettings(const std::function<bool(TUserSettings&)>& change)
{
    const std::string path = UserSettingsPath(SettingsPath());
    TUserSettings user;
    try {
        user = ReadUserSettings(path);
    } catch (const std::exception&) {
        // a faulty file is written anew
    }
    if (!change(user)) return false;
    try {
        WriteUserSettings(path, user);
    } catch (const std::exception& e) {
        seams::ShowMessage(QString::fromStdString(e.what()));
    }
    return true;
}

void TKidoriFrm::KakakuBtnClick()
{
    // The dialog object is reused, so it is refilled from the list in force; entries abandoned by
    // an earlier cancel do not come back.
    KakakuFrm->SetPrices(prices_);
    if (seams::ShowModal(*KakakuFrm) != QDialog::Accepted) {
        AddEvent("+KakakuBtnClick");
        return;
    }
    // Empty when the use of prices was unticked, which both removes the stored list and makes
    // showValue hide the value.
    prices_ = KakakuFrm->Prices().Prices;
    KeepInUserSettings([this](TUserSettings& user) {
        user.Prices = prices_;
        return true;
    });
    // The order by value and the value shown follow the new list at once.
    Main(Log().FilePath, false, true);
    // Comes after Main because the value is computed from the records as they stand then.
    showValue();
    AddEvent("+KakakuBtnClick");
}

void TKidoriFrm::ValueOrderCBClick()
{
    // Captured by value, so the setting saved is the tick as it was at the click.
    const bool byValue = ValueOrderCB->isChecked();
    KeepInUserSettings([byValue](TUserSettings& user) {
        user.OrderByValue = byValue;
        return true;
    });
    rankToFirst();
    Main(Log().FilePath, false, true);
    AddEvent("+ValueOrderCBClick");
}

}  // namespace lumbrevia

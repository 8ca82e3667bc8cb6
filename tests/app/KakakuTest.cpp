// The price list in the main window: its dialog, the value beside the yield as the command line
// reckons it, and the ranking by value that leaves the settings file as it was.

#include "KidoriFixture.h"

#include <fstream>
#include <sstream>

#include "app/Kakaku.h"
#include "app/MakePtn.h"
#include "app/Controls.h"
#include "files/UserSettings.h"
#include "selection/Kakaku.h"

using namespace lumbrevia;
using namespace lumbrevia::test;

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

nlohmann::json cliWithPrices(const std::string& programDir, const std::string& log, const std::string& options)
{
    const std::string command = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --dir '" + programDir + "' " +
                                options + " '" + programDir + log + "'";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return nlohmann::json::parse(out);
}

}  // namespace

// Without a price list the window shows nothing of the value; the dialog's list is kept beside
// the settings file, and from then on every sample's value is the command line's, to the yen.
TEST_F(KidoriTest, ThePriceListShowsTheValueAsTheCommandLineReckonsIt)
{
    TKidoriFrm& w = start();
    EXPECT_TRUE(w.KakakuBtn->isVisible());
    EXPECT_FALSE(w.ValueEdt->isVisible());
    EXPECT_FALSE(w.ValueOrderCB->isVisible());
    const std::string user = dir.file("Lumbrevia.user.json");

    seams::SetModalHandler([&](QDialog& d) {
        auto& k = dynamic_cast<TKakakuFrm&>(d);
        EXPECT_EQ(k.windowTitle(), "価格表");
        EXPECT_FALSE(k.UseCB->isChecked());
        EXPECT_FALSE(k.ShokakuEdt->isEnabled()) << "no list: nothing to fill in";
        k.UseCB->setChecked(true);
        k.ShokakuEdt->setText("52000");
        k.Hira24Edt->setText("61000.5");
        k.Hira27Edt->setText("104000");
        k.LogCB->setChecked(true);
        k.LogEdt->setText("16000");
        click(k.OKBtn);
        return k.result();
    });
    click(w.KakakuBtn);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("|").toStdString();
    ASSERT_TRUE(w.Prices());
    EXPECT_EQ(w.Prices()->PerM3[1], 61000.5);
    const TUserSettings kept = ReadUserSettings(user);
    ASSERT_TRUE(kept.Prices);
    EXPECT_EQ(*kept.Prices, *w.Prices());
    EXPECT_TRUE(w.ValueEdt->isVisible());

    QPushButton* karas[5] = {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn};
    for (int i = 0; i < 5; ++i) {
        click(karas[i]);
        const std::string log = "kara0" + std::to_string(i + 1) + ".dat";
        SCOPED_TRACE(log);
        const nlohmann::json j = cliWithPrices(dir.path() + "/", log, "--prices 52000,61000.5,104000,16000");
        EXPECT_EQ(w.ValueEdt->text().toStdString(), j["texts"]["ValueEdt"].get<std::string>());
        EXPECT_NE(w.ValueEdt->text().indexOf("円"), -1);
    }

    // The list taken away: no value shown, none kept.
    seams::SetModalHandler([&](QDialog& d) {
        auto& k = dynamic_cast<TKakakuFrm&>(d);
        EXPECT_TRUE(k.UseCB->isChecked());
        EXPECT_EQ(k.Hira24Edt->text(), "61000.5");
        k.UseCB->setChecked(false);
        click(k.OKBtn);
        return k.result();
    });
    click(w.KakakuBtn);
    EXPECT_FALSE(w.Prices());
    EXPECT_FALSE(w.ValueEdt->isVisible());
    EXPECT_FALSE(ReadUserSettings(user).Prices);
}

// A price that is no price is said so, the dialog stays open, and the list stays as it was.
TEST_F(KidoriTest, ThePriceDialogTakesPricesOnly)
{
    TKidoriFrm& w = start();
    for (const char* bad : {"-1", "abc", "1e5", "100000001", ""}) {
        SCOPED_TRACE(bad);
        messages.clear();
        seams::SetModalHandler([&](QDialog& d) {
            auto& k = dynamic_cast<TKakakuFrm&>(d);
            k.UseCB->setChecked(true);
            k.ShokakuEdt->setText("50000");
            k.Hira24Edt->setText(bad);
            k.Hira27Edt->setText("70000");
            click(k.OKBtn);
            EXPECT_NE(k.result(), QDialog::Accepted);
            click(k.CancelBtn);
            return k.result();
        });
        click(w.KakakuBtn);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], "価格には 0 から 100000000 までの数（円）を入力してください.");
        EXPECT_FALSE(w.Prices());
        EXPECT_FALSE(fs::exists(dir.file("Lumbrevia.user.json")));
    }
}

// 表示順： 価値 ranks the candidates by value, as --order value does, is kept in the user
// settings, and leaves the settings file and its 表示順 as they were.
TEST_F(KidoriTest, OrderByValueLeavesTheSettingsFileAsItWas)
{
    const std::string ini = fileText(dir.file("Lumbrevia.ini"));
    std::ofstream(dir.file("Lumbrevia.user.json")) << R"({"prices": {"per_m3": [40000, 60000, 120000]}})";
    TKidoriFrm& w = start();
    ASSERT_TRUE(w.Prices());
    ASSERT_TRUE(w.ValueOrderCB->isVisible());
    EXPECT_FALSE(w.ValueOrderCB->isChecked());
    const bool byYield = w.BudomariCB->isChecked();
    int differs = 0;
    QPushButton* karas[5] = {w.K01btn, w.K02Btn, w.K03Btn, w.K04Btn, w.K05Btn};
    click(w.ValueOrderCB);
    ASSERT_TRUE(w.ValueOrderCB->isChecked());
    EXPECT_TRUE(ReadUserSettings(dir.file("Lumbrevia.user.json")).OrderByValue);
    for (int i = 0; i < 5; ++i) {
        click(karas[i]);
        const std::string log = "kara0" + std::to_string(i + 1) + ".dat";
        const nlohmann::json byValue = cliWithPrices(dir.path() + "/", log, "--prices 40000,60000,120000 --order value");
        const nlohmann::json plain = cliWithPrices(dir.path() + "/", log, "--prices 40000,60000,120000");
        EXPECT_EQ(w.Patterns().Selected, byValue["selection"]["Selected"].get<int>()) << log;
        EXPECT_EQ(w.ValueEdt->text().toStdString(), byValue["texts"]["ValueEdt"].get<std::string>()) << log;
        differs += byValue["selection"]["Selected"] != plain["selection"]["Selected"];
    }
    EXPECT_GT(differs, 0) << "on some sample the value ranks another pattern first";
    EXPECT_EQ(w.BudomariCB->isChecked(), byYield);
    click(w.SaveBtn);  // 設定条件保存 writes the panel: the same file, the value order not in it
    EXPECT_EQ(fileText(dir.file("Lumbrevia.ini")), ini);
}

// 最適化 with a price list offers 目的： 価値: ticked, the window finds the layout of most value,
// the one the command line finds with --objective value, and adopting it shows its value; the
// choice is kept in the user settings; under the yields compared stand their values. Without a
// price list there is no such choice and no value.
TEST_F(KidoriTest, TheOptimiseWindowSeeksTheMostValueWithAPriceList)
{
    std::ofstream(dir.file("Lumbrevia.user.json")) << R"({"prices": {"per_m3": [50000, 75000, 100000]}})";
    TKidoriFrm& w = start({QString::fromStdString(dir.file("kara04.dat"))});
    settle();
    click(w.YusenZRG->Item(2));
    ASSERT_EQ(w.YusenZRG->ItemIndex(), 2);
    ASSERT_TRUE(w.KomiCB->isChecked());
    QString byArea, byValue, valuesByArea, valuesByValue, shownByValue;
    bool valuesFit = false;
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        EXPECT_TRUE(m.ObjectiveCB->isVisibleTo(&m));
        EXPECT_FALSE(m.ObjectiveCB->isChecked());
        byArea = m.YieldLbl->text();
        valuesByArea = m.ValueLbl->isVisibleTo(&m) ? m.ValueLbl->toolTip() : QString();
        click(m.ObjectiveCB);
        byValue = m.YieldLbl->text();
        valuesByValue = m.ValueLbl->isVisibleTo(&m) ? m.ValueLbl->toolTip() : QString();
        shownByValue = m.ValueLbl->text();
        // The values fit their label, under the yields and inside the drawing's frame.
        valuesFit = m.ValueLbl->sizeHint().width() <= m.ValueLbl->width() &&
                    m.ValueLbl->geometry().top() >= m.YieldLbl->geometry().bottom() &&
                    m.ValueLbl->geometry().right() <= m.width() - 30 && m.ValueLbl->geometry().bottom() <= m.height();
        click(m.OKBtn);
        return m.result();
    });
    click(w.OptimiseBtn);
    EXPECT_NE(byArea, byValue) << "kara04 has a layout of more value than the area optimum";
    EXPECT_TRUE(ReadUserSettings(dir.file("Lumbrevia.user.json")).OptimiseValue);
    const nlohmann::json j = cliWithPrices(dir.path() + "/", "kara04.dat",
                                           "--priority 2 --mix 1 --optimise --objective value --prices 50000,75000,100000");
    const nlohmann::json a = cliWithPrices(dir.path() + "/", "kara04.dat",
                                           "--priority 2 --mix 1 --optimise --prices 50000,75000,100000");
    EXPECT_EQ(j["optimised"]["objective"], "value");
    // Under the yields, each pattern's value (its name in the hint): the default's and the area
    // optimum's as the command line prices them, then, searched by value, the value optimum's.
    const auto yen = [](const nlohmann::json& v) { return QString::fromStdString(YenText(v["Value"].get<std::int64_t>())); };
    EXPECT_TRUE(valuesFit);
    EXPECT_TRUE(valuesByArea.startsWith("価値 既定 " + yen(a["value"]) + "  自動生成 ")) << valuesByArea.toStdString();
    EXPECT_TRUE(valuesByArea.endsWith("  最適化 " + yen(a["optimised"]["value"]))) << valuesByArea.toStdString();
    EXPECT_TRUE(valuesByValue.endsWith("  最適化 " + yen(j["optimised"]["value"]))) << valuesByValue.toStdString();
    EXPECT_TRUE(shownByValue.startsWith("価値 " + yen(a["value"]) + "  ")) << shownByValue.toStdString();
    EXPECT_TRUE(shownByValue.endsWith("  " + yen(j["optimised"]["value"]))) << shownByValue.toStdString();
    EXPECT_GT(j["optimised"]["value"]["Value"].get<std::int64_t>(), a["optimised"]["value"]["Value"].get<std::int64_t>());
    EXPECT_EQ(w.ValueEdt->text().toStdString(), j["optimised"]["texts"]["ValueEdt"].get<std::string>());
    EXPECT_EQ(w.Patterns().Pattern[WorkPattern].BuzaiNum, j["optimised"]["BuzaiNum"].get<int>());

    // No price list: the choice is not offered, and the search is by area.
    std::filesystem::remove(dir.file("Lumbrevia.user.json"));
    window.reset();
    TKidoriFrm& plain = start();
    settle();
    bool offered = true;
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        offered = m.ObjectiveCB->isVisibleTo(&m) || m.ValueLbl->isVisibleTo(&m);
        click(m.CancelBtn);
        return m.result();
    });
    click(plain.OptimiseBtn);
    EXPECT_FALSE(offered);
}

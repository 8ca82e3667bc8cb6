// 最適化 from the main window: the generator window shows the optimised pattern with the three
// yields; adopting it gives the texts the command line prints, discarding restores the default.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <fstream>

#include "app/KidoriFixture.h"
#include "app/MakePtn.h"
#include "core/Format.h"

using namespace lumbrevia;
using lumbrevia::test::KidoriTest;

namespace {

nlohmann::json cliOptimised(const std::string& programDir, const std::string& log)
{
    const std::string command =
        std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --optimise --dir '" + programDir + "' '" + log + "'";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[65536];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return nlohmann::json::parse(out)["optimised"];
}

}  // namespace

TEST_F(KidoriTest, AdoptedOptimisationBecomesTheMainResultAsOnTheCommandLine)
{
    TKidoriFrm& w = start();
    settle();
    const nlohmann::json o = cliOptimised(dir.path(), dir.path() + "kara01.dat");
    ASSERT_TRUE(o["ok"].get<bool>());
    QString yields;
    bool rotateShown = true;
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        yields = m.YieldLbl->text();
        // The three yields fit their label, which stays inside the drawing's frame.
        EXPECT_LE(m.YieldLbl->sizeHint().width(), m.YieldLbl->width());
        EXPECT_LE(m.YieldLbl->geometry().right(), m.width() - 30);
        rotateShown = m.RotateBtn->isVisibleTo(&m);
        EXPECT_EQ(w.Patterns().Pattern[WorkPattern].BuzaiNum, o["BuzaiNum"].get<int>());
        click(m.OKBtn);
        return m.result();
    });
    click(w.OptimiseBtn);
    EXPECT_FALSE(rotateShown);
    EXPECT_TRUE(yields.startsWith("既定 ")) << yields.toStdString();
    EXPECT_TRUE(yields.contains(QString::fromStdString("最適化 " + Format("%0.1f%%", o["Budomari"].get<double>()))))
        << yields.toStdString();
    EXPECT_EQ(w.Patterns().Selected, WorkPattern);
    const nlohmann::json& t = o["texts"];
    EXPECT_EQ(w.StatusPanels[3]->text().toStdString(), t["status3"]);
    EXPECT_EQ(w.BudomariEdt->text().toStdString(), t["BudomariEdt"]);
    EXPECT_EQ(w.KyodanEdt->text().toStdString(), t["KyodanEdt"]);
    EXPECT_EQ(w.EventTrace().last(), "+OptimiseBtnClick");

    // Discarding the next one restores the default pattern.
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        click(m.CancelBtn);
        return m.result();
    });
    click(w.OptimiseBtn);
    EXPECT_NE(w.Patterns().Selected, WorkPattern);
}

// The positioning tolerance of 最適化 comes from the user settings beside the settings file (the
// command line reads the same file, so it gives the same pattern); a tolerance changed in the
// window is kept there and searched with at once.
TEST_F(KidoriTest, TheOptimiseWindowsToleranceIsTheUsersOwn)
{
    std::ofstream(dir.path() + "Lumbrevia.user.json") << R"({"optimiser": {"tolerance_mm": 3, "tolerance_deg": 1}})";
    TKidoriFrm& w = start();
    settle();
    const nlohmann::json tolerant = cliOptimised(dir.path(), dir.path() + "kara01.dat");
    ASSERT_EQ(tolerant["tolerance"], nlohmann::json::parse("[3.0, 1.0]"));
    QString before, after;
    bool shown = false;
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        shown = m.ToleranceMmEdt->isVisibleTo(&m) && m.ToleranceDegEdt->isVisibleTo(&m);
        EXPECT_EQ(m.ToleranceMmEdt->value(), 3.0);
        EXPECT_EQ(m.ToleranceDegEdt->value(), 1.0);
        before = m.YieldLbl->text();
        m.ToleranceMmEdt->setValue(0.0);
        m.ToleranceDegEdt->setValue(0.0);
        emit m.ToleranceDegEdt->editingFinished();
        after = m.YieldLbl->text();
        click(m.CancelBtn);
        return m.result();
    });
    click(w.OptimiseBtn);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(before.contains(QString::fromStdString("最適化 " + Format("%0.1f%%", tolerant["Budomari"].get<double>()))))
        << before.toStdString();
    const nlohmann::json exact = cliOptimised(dir.path(), dir.path() + "kara01.dat");
    EXPECT_FALSE(exact.contains("tolerance"));  // the window wrote 0, 0
    EXPECT_TRUE(after.contains(QString::fromStdString("最適化 " + Format("%0.1f%%", exact["Budomari"].get<double>()))))
        << after.toStdString();
    EXPECT_NE(before, after);
}

// The button stands in the drawing area's top row, clear of every other control there.
TEST_F(KidoriTest, OptimiseButtonCoversNothing)
{
    TKidoriFrm& w = start();
    settle();
    const QRect r = w.OptimiseBtn->geometry();
    for (QObject* c : w.OptimiseBtn->parentWidget()->children()) {
        auto* other = qobject_cast<QWidget*>(c);
        if (!other || other == w.OptimiseBtn || !other->isVisible() || other->objectName() == "XYImg") continue;
        EXPECT_FALSE(r.intersects(other->geometry())) << other->objectName().toStdString();
    }
}

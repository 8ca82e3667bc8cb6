// 最適化 from the main window: the generator window shows the optimised pattern with the three
// yields; adopting it gives the texts the command line prints, discarding restores the default.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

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

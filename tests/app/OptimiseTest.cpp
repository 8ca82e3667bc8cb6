// 最適化 from the main window: the generator window shows the optimised pattern with the three
// yields; adopting it gives the texts the command line prints, discarding restores the default.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdlib>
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

// The busy box of a search of the optimiser, once it shows.
QProgressDialog* visibleBusyBox()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* busy = qobject_cast<QProgressDialog*>(top);
        if (busy && busy->objectName() == "OptimiseBusy" && busy->isVisible()) return busy;
    }
    return nullptr;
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

// On a large log the search takes a while: 中止 on its busy box stops it, the window is left as
// after 破   棄 (the default pattern shown, nothing adopted, nothing counted) and takes the next
// command at once.
TEST_F(KidoriTest, StoppingTheSearchDiscardsItAndLeavesTheWindowUsable)
{
    // Diameter class 48, rotating sawing allowed (the settings file's), flat beams may hold the
    // pith: some seconds of processor time for the search.
    const std::string large = dir.write("large.dat", test::class48LogText());
    TKidoriFrm& w = start({QString::fromStdString(large)});
    settle();
    click(w.ShinmochiRG->Item(2));
    click(w.ExecBtn);  // the default pattern for these conditions
    ASSERT_GE(w.Patterns().Selected, 0);
    const int selected = w.Patterns().Selected;
    const QString budomari = w.BudomariEdt->text(), status3 = w.StatusPanels[3]->text();
    const QString counted = w.RuikeiMem->toPlainText();
    const auto ruikei = w.Patterns().Ruikei;

    bool windowShown = false;
    seams::SetModalHandler([&](QDialog& d) {
        windowShown = dynamic_cast<TMakePtnFrm*>(&d) != nullptr;
        return int(QDialog::Rejected);
    });
    // The busy box as the user sees it while the search runs, then its 中止.
    QImage picture;
    QString label, button;
    bool busyCursor = false, mainBlocked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog* busy = visibleBusyBox();
        if (!busy) return;
        watch.stop();
        picture = busy->grab().toImage();
        if (const char* folder = std::getenv("LUMBREVIA_TEST_PICTURES"))
            picture.save(QString::fromLocal8Bit(folder) + "/optimise-busy.png");
        if (auto* l = busy->findChild<QLabel*>()) label = l->text();
        busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        mainBlocked = QApplication::activeModalWidget() == busy;
        auto* stop = busy->findChild<QPushButton*>();
        ASSERT_NE(stop, nullptr);
        button = stop->text();
        click(stop);
    });
    watch.start(20);
    click(w.OptimiseBtn);
    watch.stop();

    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(label.toStdString(), "最適化しています…");
    EXPECT_EQ(button.toStdString(), "中止");
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(mainBlocked);
    // Stopped: the optimised window is never shown, the work is settled as discarded.
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(w.EventTrace().last(), "+OptimiseBtnClick");
    EXPECT_EQ(w.Patterns().Selected, selected);
    EXPECT_NE(w.Patterns().Selected, WorkPattern);
    EXPECT_EQ(w.BudomariEdt->text(), budomari);
    EXPECT_EQ(w.StatusPanels[3]->text(), status3);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), counted);
    EXPECT_EQ(w.Patterns().Ruikei, ruikei);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();

    // The window goes on: the generator opens on the same log and its 破   棄 leaves it as it was.
    seams::SetModalHandler([&](QDialog& d) {
        auto& m = dynamic_cast<TMakePtnFrm&>(d);
        windowShown = true;
        click(m.CancelBtn);
        return m.result();
    });
    click(w.MakePtnBtn);
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(w.EventTrace().last(), "+MakePtnBtnClick");
    EXPECT_EQ(w.Patterns().Selected, selected);
    EXPECT_EQ(w.RuikeiMem->toPlainText(), counted);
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

// A log beyond the table: what 最適化 would give it is worked out off the event loop, under the
// same busy box with 中止, and a stopped search leaves the status saying so and the window usable.
TEST_F(KidoriTest, TheSearchForALogBeyondTheTableRunsUnderTheBusyBoxAndStops)
{
    // An oval 1 m across: minutes of search, far beyond the table.
    std::array<double, 72> radii{};
    for (int i = 0; i < 72; ++i) {
        const double t = (i % 36) * 10.0 * 3.14159265358979323846 / 180.0;
        const double a = 520, b = 400;
        radii[static_cast<std::size_t>(i)] = a * b / std::sqrt(b * std::cos(t) * b * std::cos(t) + a * std::sin(t) * a * std::sin(t));
    }
    const std::string oval = dir.write("oval.dat", test::logText(0, 1800, 3650, radii));
    bool busyCursor = false, stopped = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QProgressDialog* busy = visibleBusyBox();
        if (!busy) return;
        watch.stop();
        busyCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        auto* stop = busy->findChild<QPushButton*>();
        ASSERT_NE(stop, nullptr);
        stopped = true;
        click(stop);
    });
    watch.start(20);
    TKidoriFrm& w = start({QString::fromStdString(oval)});
    watch.stop();

    EXPECT_TRUE(stopped);
    EXPECT_TRUE(busyCursor);
    ASSERT_EQ(w.Patterns().Selected, NoPattern);
    const std::string panel = w.StatusPanels[3]->text().toStdString();
    EXPECT_EQ(panel.rfind(" 適用パターン: 該当なし", 0), 0u) << panel;
    EXPECT_NE(panel.find("最適化は中止"), std::string::npos) << panel;
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

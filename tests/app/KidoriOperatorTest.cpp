// The main window as a mill uses it: a working folder it may not write, the rank chosen right
// after start-up, the keyboard and the accessibility actions of its controls, the window
// library's own dialogs in the user's language, and a drawing that keeps its proportions.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTranslator>

#include "app/Controls.h"
#include "app/KidoriFixture.h"
#include "app/MakePtn.h"
#include "app/Translations.h"
#include "app/XYImageView.h"
#include "support/Unprivileged.h"

using namespace lumbrevia;
using lumbrevia::test::KidoriTest;

namespace {

QStringList resultFields(const TKidoriFrm& w)
{
    return {w.BudomariEdt->text(), w.KanwaEdt->text(), w.KyodanEdt->text(),     w.KimawashiEdt->text(),
            w.HenpeiEdt->text(),   w.KaitenCB->text(), w.StatusPanels[3]->text()};
}

}  // namespace

// The drawing file cannot be written where the program works: that is said, and everything
// else is as in a folder that can be written.
TEST_F(KidoriTest, AWorkingFolderThatMayNotBeWrittenChangesNothingButTheDrawingFile)
{
    start();
    const QStringList writable = resultFields(*window);
    click(window->K03Btn);
    const QStringList writable03 = resultFields(*window);
    window.reset();
    ASSERT_TRUE(errors.isEmpty());

    fs::create_directories(dir.file("work"));
    fs::permissions(dir.file("work"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
    fs::current_path(dir.file("work"));
    {
        const test::Unprivileged user;
        if (!user.Active()) GTEST_SKIP() << "cannot run as an ordinary user";
        start();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].contains("GR_TEMP.JWC")) << errors[0].toStdString();
        EXPECT_EQ(resultFields(*window), writable);
        click(window->K03Btn);
        EXPECT_EQ(errors.size(), 2);
        EXPECT_EQ(resultFields(*window), writable03);

        int generatorShown = 0;
        seams::SetModalHandler([&](QDialog& d) {
            if (qobject_cast<TMakePtnFrm*>(&d)) ++generatorShown;
            return MakePtnAdopt;
        });
        click(window->MakePtnBtn);
        EXPECT_EQ(generatorShown, 1) << "the generator opens all the same";
        EXPECT_EQ(window->Patterns().Selected, WorkPattern);
        window.reset();
    }
    EXPECT_TRUE(fs::is_empty(dir.file("work")));
}

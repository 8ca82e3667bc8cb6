#pragma once
// The main window driven through its real controls, in a program folder of its own holding the
// shipped files, with message boxes, dialogs and the error report answered by the tests.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/Controls.h"
#include "app/Kidori.h"
#include "app/Seams.h"
#include "support/LogText.h"
#include "files/Settings.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace lumbrevia::test {

using namespace lumbrevia;

inline TApplication& application()
{
    static int argc = 1;
    static char name[] = "lumbrevia-test";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    return *app;
}

// A program folder with the shipped files, which is also the working folder of the test, and
// every message the window shows.
class KidoriTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        for (const char* f : {"Lumbrevia.ini", "Lumbrevia.ptn", "kara01.dat", "kara02.dat", "kara03.dat",
                              "kara04.dat", "kara05.dat"})
            fs::copy_file(fs::path(LUMBREVIA_PROGRAM_DIR) / f, dir.file(f));
        previousCwd = fs::current_path();
        fs::current_path(dir.path());
        seams::SetMessageHandler([this](const QString& t) { messages << t; });
        seams::SetErrorHandler([this](const QString& t) { errors << t; });
        seams::SetModalHandler([](QDialog&) { return int(QDialog::Rejected); });
        seams::SetQuestionHandler([this](const QString& t) {
            questions << t;
            return answer;
        });
    }
    void TearDown() override
    {
        window.reset();
        seams::SetMessageHandler({});
        seams::SetErrorHandler({});
        seams::SetModalHandler({});
        seams::SetQuestionHandler({});
        fs::current_path(previousCwd);
    }

    TKidoriFrm& start(const QStringList& args = {})
    {
        window = std::make_unique<TKidoriFrm>();
        EXPECT_TRUE(window->FormCreate(args, QString::fromStdString(dir.path())));
        window->show();
        return *window;
    }

    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

    // Enough handled events for start-up to count as settled.
    void settle()
    {
        while (window->EventTrace().size() <= 10) click(window->ExecBtn);
    }

    // Types into an edit as the user does: the whole text replaced.
    void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, text);
    }

    int runs() const { return static_cast<int>(window->ShowExecPnl->text().size()); }

    TempDir dir;
    fs::path previousCwd;
    std::unique_ptr<TKidoriFrm> window;
    QStringList messages, errors, questions;
    bool answer = true;  // what a question is answered
};

inline nlohmann::json cliReport(const std::string& programDir, const std::string& log)
{
    const std::string command = std::string(LUMBREVIA_PROGRAM_DIR) + "/lumbrevia-cli --dir '" + programDir + "' '" +
                                programDir + log + "'";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    return nlohmann::json::parse(out);
}

}  // namespace lumbrevia::test

// Two real starts of the program, offscreen, each in a working folder of its own and with a
// runtime folder of their own: the first runs with --status-file, the second hands over.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include <signal.h>

#include "app/KidoriFixture.h"
#include "app/SingleInstance.h"
#include "support/TempDir.h"

using lumbrevia::test::readFile;
using lumbrevia::test::TempDir;

namespace {

const QString Program = LUMBREVIA_PROGRAM_DIR "/lumbrevia";

class HandOffProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lumbrevia::test::application();
        for (const char* d : {"rt", "first", "scanner", "other"}) fs::create_directories(dir.file(d));
        fs::permissions(dir.file("rt"), fs::perms::owner_all);
        fs::copy_file(fs::path(LUMBREVIA_PROGRAM_DIR) / "kara03.dat", dir.file("scanner/kara03.dat"));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.file("rt")));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override
    {
        if (first && first->state() != QProcess::NotRunning) {
            first->kill();
            first->waitForFinished(10000);
        }
    }

    // The first start, ready once it has written its status.
    void startFirst()
    {
        if (first) first->waitForFinished(10000);
        fs::remove(statusFile());
        first = std::make_unique<QProcess>();
        first->setProcessEnvironment(env);
        first->setWorkingDirectory(QString::fromStdString(dir.file("first")));
        first->start(Program, {"--status-file", QString::fromStdString(statusFile())});
        ASSERT_TRUE(first->waitForStarted(10000));
        for (int i = 0; i < 600 && !fs::exists(statusFile()); ++i) QTest::qWait(50);
        ASSERT_TRUE(fs::exists(statusFile())) << "the first start did not come up";
    }

    // A later start in a folder of dir; its exit code, or -1 when it did not end by itself.
    int startAgain(const QStringList& args, const char* folder = "scanner")
    {
        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(QString::fromStdString(dir.file(folder)));
        second.start(Program, args);
        if (!second.waitForFinished(60000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    std::map<std::string, std::string> status() const
    {
        std::map<std::string, std::string> s;
        std::istringstream in(readFile(statusFile()));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) s[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return s;
    }

    std::string statusFile() const { return dir.file("status.txt"); }
    std::string socket() const { return dir.file("rt/Lumbrevia Mutex-" + std::to_string(::getuid())); }

    TempDir dir;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> first;
};

}  // namespace

TEST_F(HandOffProcessTest, ALaterStartHandsItsFileToTheRunningWindowAndEnds)
{
    startFirst();
    EXPECT_EQ(status()["status0"], " 原木: kara01.dat");
    EXPECT_EQ(status()["runs"], "o");
    EXPECT_EQ(status()["shown"], "KidoriFrm") << "only the main window is shown at start-up";
    const std::string kara03 = dir.file("scanner/kara03.dat");

    struct Case {
        QStringList args;
        std::string runs, caption, status0;
    };
    const Case cases[] = {
        // A relative name is the starting process's file: the first has none of that name.
        {{"kara03.dat"}, "oo", kara03, " 原木: kara03.dat"},
        {{"kara03.dat"}, "ooo", kara03, " 原木: kara03.dat"},  // the same name again loads again
        {{}, "ooo", kara03, " 原木: kara03.dat"},              // only to the front
        {{"MessageFrm"}, "ooo", "MessageFrm", " 原木: kara03.dat"},
    };
    int handoffs = 0;
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(startAgain(c.args), 0) << what;
        // Ended only after the first had finished with it: its status already says so.
        auto s = status();
        EXPECT_EQ(s["handoffs"], std::to_string(++handoffs)) << what;
        EXPECT_EQ(s["runs"], c.runs) << what;
        EXPECT_EQ(s["caption"], c.caption) << what;
        EXPECT_EQ(s["status0"], c.status0) << what;
        EXPECT_EQ(s["minimized"], "0") << what;
        EXPECT_EQ(s["shown"], "KidoriFrm") << what;
    }
    EXPECT_EQ(first->state(), QProcess::Running) << "the first goes on";

    // Its drawing file is kara03's, as a start on kara03 draws it.
    ASSERT_EQ(startAgain({"--screenshot", QString::fromStdString(dir.file("other/shot.png")),
                          QString::fromStdString(kara03)},
                         "other"),
              0);
    EXPECT_EQ(readFile(dir.file("first/GR_TEMP.JWC")), readFile(dir.file("other/GR_TEMP.JWC")));
}

TEST_F(HandOffProcessTest, ASocketLeftByACrashedInstanceDoesNotBlockTheNextStart)
{
    startFirst();
    first->kill();  // no chance to clean up
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_TRUE(fs::exists(socket())) << "the crash left its socket";

    startFirst();
    EXPECT_EQ(status()["handoffs"], "0") << "came up as the running instance";
    ASSERT_EQ(startAgain({"kara03"}), 0);
    EXPECT_EQ(status()["handoffs"], "1");
    EXPECT_EQ(status()["status0"], " 原木: kara03.dat");
}

// The instance mutex held by this test and nobody listening stands for a first start that has
// not finished its start-up, or that is ending.
TEST_F(HandOffProcessTest, ALaterStartWaitsForTheRunningOneAndSaysWhenItNeverAnswers)
{
    const QString lock = QString::fromStdString(socket());
    {
        lumbrevia::TInstanceMutex held(lock);
        ASSERT_TRUE(held.Acquire());
        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(QString::fromStdString(dir.file("scanner")));
        second.start(Program, {"kara03.dat"});
        ASSERT_TRUE(second.waitForFinished(60000));
        EXPECT_EQ(second.exitCode(), 1) << "a file nobody took is no success";
        EXPECT_NE(second.readAllStandardError().toStdString().find("kara03.dat was not loaded"), std::string::npos);
    }

    // The holder ends while a later start waits: that start becomes the instance, with its file.
    auto held = std::make_unique<lumbrevia::TInstanceMutex>(lock);
    ASSERT_TRUE(held->Acquire());
    first = std::make_unique<QProcess>();
    first->setProcessEnvironment(env);
    first->setWorkingDirectory(QString::fromStdString(dir.file("scanner")));
    first->start(Program, {"--status-file", QString::fromStdString(statusFile()), "kara03.dat"});
    ASSERT_TRUE(first->waitForStarted(10000));
    QTest::qWait(1000);
    EXPECT_FALSE(fs::exists(statusFile())) << "still waiting for the holder";
    held.reset();
    for (int i = 0; i < 600 && !fs::exists(statusFile()); ++i) QTest::qWait(50);
    ASSERT_TRUE(fs::exists(statusFile())) << "did not come up once the holder had gone";
    EXPECT_EQ(status()["status0"], " 原木: kara03.dat");
    EXPECT_EQ(status()["handoffs"], "0");
    ASSERT_EQ(startAgain({}), 0) << "and it listens like any first start";
    EXPECT_EQ(status()["handoffs"], "1");
}

// A running window that has stopped (a debugger, a frozen desktop) holds a later start no
// longer than five seconds; once it goes on, it loads the log it was handed.
TEST_F(HandOffProcessTest, AFrozenWindowHoldsALaterStartFiveSecondsAtMost)
{
    startFirst();
    const auto pid = static_cast<pid_t>(first->processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(QString::fromStdString(dir.file("scanner")));
    second.start(Program, {"kara03.dat"});
    const bool ended = second.waitForFinished(20000);
    const qint64 took = clock.elapsed();
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(ended);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_LE(took, 6000);
    EXPECT_NE(second.readAllStandardError().toStdString().find("kara03.dat was not loaded"), std::string::npos);
    for (int i = 0; i < 200 && status()["handoffs"] != "1"; ++i) QTest::qWait(50);
    EXPECT_EQ(status()["status0"], " 原木: kara03.dat");
}

// The window program's own options need no display; an unknown one is refused.
TEST_F(HandOffProcessTest, OptionsWithoutADisplay)
{
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: lumbrevia"},
        {{"--version"}, 0, "lumbrevia "},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--screenshot"}, 2, "--screenshot needs a value"},
    };
    for (const Case& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(dir.file("scanner")));
        p.start(Program, c.args);
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
        const std::string out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
    }
}

// A picture run waits for no message and fails when its picture cannot be written.
TEST_F(HandOffProcessTest, PictureRunsNeverWaitAndFailWhenTheyCannotWrite)
{
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const std::string shot = dir.file("other/shot.png");
    const Case cases[] = {
        {{"--screenshot", QString::fromStdString(dir.file("nowhere/x.png"))}, 1, "cannot write"},
        {{"--screenshot", QString::fromStdString(shot), "missing.dat"}, 1, "missing.dat"},
        {{"--screenshot", QString::fromStdString(shot), "kara03.dat"}, 0, ""},
    };
    for (const Case& c : cases) {
        fs::remove(shot);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(dir.file("scanner")));
        p.start(Program, c.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << c.args.join(' ').toStdString() << " waits";
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::exists(shot));
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
}

// The window library's own texts follow the user's locale.
TEST_F(HandOffProcessTest, TheWindowLibrarySpeaksTheUsersLanguage)
{
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.remove("LANGUAGE");
    for (const auto& [lang, language] : {std::pair<QString, std::string>{"ja_JP.UTF-8", "ja"}, {"C", ""}}) {
        env.insert("LANG", lang);
        startFirst();
        EXPECT_EQ(status()["translation"].substr(0, 2), language) << lang.toStdString();
        first->kill();
        first->waitForFinished(10000);
    }
}

// One instance at a time inside one test program: the mutex, the text handed over, and the
// receiver with the main window, reached through its real socket.

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/Controls.h"
#include "app/Export.h"
#include "app/MakePtn.h"
#include "app/Marumi.h"
#include "app/XYImageView.h"
#include "plot/XYImage.h"
#include "selection/Marumi.h"
#include "app/Kidori.h"
#include "app/Seams.h"
#include "app/SingleInstance.h"
#include "app/KidoriFixture.h"
#include "support/TempDir.h"

using namespace lumbrevia;
using lumbrevia::test::TempDir;

// The receiver is another process with a working folder of its own, so a relative name is joined
// to the folder the second start was made in. An absolute name passes unchanged. The caption is
// matched by case, so messagefrm is an ordinary file name.
TEST(HandOffText, AbsoluteInTheStartingFolder)
{
    struct Case {
        const char* argument;
        const char* folder;
        const char* handed;
    };
    const Case cases[] = {
        {"kara03.dat", "/home/mill/scanner", "/home/mill/scanner/kara03.dat"},
        {"logs/k7", "/home/mill", "/home/mill/logs/k7"},
        {"/data/logs/k7.dat", "/home/mill", "/data/logs/k7.dat"},
        {"MessageFrm", "/home/mill", "MessageFrm"},  // the receiver's own caption: loads nothing
        {"messagefrm", "/home/mill", "/home/mill/messagefrm"},
    };
    for (const Case& c : cases) EXPECT_EQ(HandOffText(c.argument, c.folder), c.handed) << c.argument;
}

TEST(InstanceMutex, HeldByOneAtATime)
{
    TempDir dir;
    const QString name = QString::fromStdString(dir.file("Lumbrevia Mutex-test"));
    // Held by pointer so that it can be destroyed in the middle of the test. Both objects live in
    // one process, so the lock has to keep out a second object and not just a second process.
    auto first = std::make_unique<TInstanceMutex>(name);
    TInstanceMutex second(name);
    EXPECT_TRUE(first->Acquire());
    // A refused attempt must leave the object usable, since this same one succeeds once the first
    // is gone.
    EXPECT_FALSE(second.Acquire());
    first.reset();  // as when the first process ends, however it ends
    EXPECT_TRUE(second.Acquire());
}

namespace {

class ReceiverTest : public lumbrevia::test::KidoriTest {
protected:
    void SetUp() override
    {
        KidoriTest::SetUp();
        start();
        // Built last, because it is given the main window, which start() has to create first.
        receiver = std::make_unique<TMessageFrm>(*window);
    }
    void TearDown() override
    {
        // Released before the base fixture takes down the window the receiver was given.
        receiver.reset();
        KidoriTest::TearDown();
    }

    QString panel0() const { return window->StatusPanels[0]->text(); }
    // The name lies in the test's own folder, so neither another test nor a running program can
    // hold it.
    QString name() const { return QString::fromStdString(dir.file("Lumbrevia Mutex-test")); }

    // A second start in another thread, as the other process would do it, while this thread
    // goes on handling messages. Returns what HandOver returned and whether the receiver had
    // finished before it returned.
    std::pair<HandOverResult, bool> handOverFromAnotherThread(const QString* text, int patienceMs = HandOverPatienceMs)
    {
        std::atomic<bool> finished{false}, handled{false}, handledBeforeReturn{false};
        HandOverResult answered = HandOverResult::NoAnswer;
        auto c = QObject::connect(receiver.get(), &TMessageFrm::handedOver, [&] { handled = true; });
        std::thread second([&] {
            answered = HandOver(text, QDeadlineTimer(patienceMs), name());
            handledBeforeReturn = handled.load();
            finished = true;
        });
        while (!finished) QTest::qWait(5);
        second.join();
        QObject::disconnect(c);
        return {answered, handledBeforeReturn.load()};
    }

    // Handles messages until the receiver has carried out every request it read.
    void carryOutAll()
    {
        for (int i = 0; i < 400 && receiver->Pending() > 0; ++i) QTest::qWait(10);
        QTest::qWait(20);
    }

    // A sender of raw bytes on a connection of its own, which it closes at once or keeps.
    int connectRaw() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = name().toStdString();
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }

    std::unique_ptr<TMessageFrm> receiver;
};

}  // namespace

TEST_F(ReceiverTest, AHandedFileIsLoadedEveryTimeAndTheCaptionKeepsTheName)
{
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    const int before = runs();
    receiver->Receive(&kara03);
    EXPECT_EQ(panel0(), " 原木: kara03.dat");
    EXPECT_EQ(runs(), before + 1);
    // The caption keeps the whole path, while the status panel shows the file name alone.
    EXPECT_EQ(receiver->windowTitle(), kara03);
    receiver->Receive(&kara03);
    EXPECT_EQ(runs(), before + 2) << "the same name again loads again";
    EXPECT_FALSE(receiver->isVisible());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReceiverTest, MessageFrmOrNoTextLoadsNothing)
{
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    // A real file first, so that the caption and the panel hold something the next calls could
    // wrongly change.
    receiver->Receive(&kara03);
    const int before = runs();
    const QString mailbox = "MessageFrm";
    receiver->Receive(&mailbox);
    EXPECT_EQ(receiver->windowTitle(), "MessageFrm");
    receiver->Receive(nullptr);
    EXPECT_EQ(receiver->windowTitle(), "MessageFrm") << "no text leaves the caption alone";
    EXPECT_EQ(runs(), before);
    EXPECT_EQ(panel0(), " 原木: kara03.dat");
}

// Two starting states: minimised from normal size and minimised from maximised. Coming back must
// clear the minimised flag and keep the maximised one, so the second case ends maximised and the
// first does not.
TEST_F(ReceiverTest, TheMainWindowComesBackFromMinimised)
{
    for (Qt::WindowStates before : {Qt::WindowStates(Qt::WindowMinimized),
                                    Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized)}) {
        window->setWindowState(before);
        ASSERT_TRUE(window->isMinimized());
        receiver->Receive(nullptr);
        EXPECT_FALSE(window->isMinimized());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->isMaximized(), bool(before & Qt::WindowMaximized)) << "restored as it was";
    }
}

TEST_F(ReceiverTest, TheSecondStartReturnsOnlyWhenTheFileHasBeenLoaded)
{
    ASSERT_TRUE(receiver->Listen(name()));
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    const int before = runs();
    const auto [answered, loadedFirst] = handOverFromAnotherThread(&kara03);
    EXPECT_EQ(answered, HandOverResult::Loaded);
    EXPECT_TRUE(loadedFirst);
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(panel0(), " 原木: kara03.dat");

    const auto [frontOnly, frontFirst] = handOverFromAnotherThread(nullptr);
    EXPECT_TRUE(frontOnly == HandOverResult::Loaded && frontFirst);
    EXPECT_EQ(runs(), before + 1);
}

TEST_F(ReceiverTest, AMissingFileIsReportedThereAndTheSecondStartIsStillAnswered)
{
    // The message stays open a while, handling messages as a message box does; the second
    // start waits for it.
    seams::SetMessageHandler([this](const QString& t) {
        QTest::qWait(100);
        messages << t;
    });
    ASSERT_TRUE(receiver->Listen(name()));
    const QString missing = QString::fromStdString(dir.file("nowhere.dat"));
    const auto [answered, loadedFirst] = handOverFromAnotherThread(&missing);
    EXPECT_TRUE(answered == HandOverResult::Loaded && loadedFirst);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("nowhere.dat")) << messages[0].toStdString();
    EXPECT_EQ(panel0(), " 原木: kara01.dat");
}

TEST_F(ReceiverTest, NoReceiverOrAStaleSocketTakesNothing)
{
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    EXPECT_EQ(HandOver(&kara03, QDeadlineTimer(1000), name()), HandOverResult::NoReceiver) << "nothing there";

    // A socket left behind by a process that ended without closing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = name().toStdString();
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(HandOver(&kara03, QDeadlineTimer(1000), name()), HandOverResult::NoReceiver) << "nobody listens there";

    // The next first instance takes its place.
    ASSERT_TRUE(receiver->Listen(name()));
    EXPECT_EQ(handOverFromAnotherThread(&kara03).first, HandOverResult::Loaded);
    EXPECT_EQ(panel0(), " 原木: kara03.dat");
}

TEST_F(ReceiverTest, AnotherUserCannotHandOver)
{
    // Only a privileged process can change its user, so elsewhere the test is skipped rather than
    // passed.
    if (::getuid() != 0) GTEST_SKIP() << "needs to start a process as another user";
    // Even with the folder open to all, the socket is this user's alone.
    fs::permissions(dir.path(), fs::perms::all);
    ASSERT_TRUE(receiver->Listen(name()));
    const int before = runs();
    const std::string path = name().toStdString();
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. The
        // child leaves through _exit in each branch, so it does not run the destructors and exit
        // handlers copied from the test program. Its codes: 0 could not connect, 1 got an answer,
        // 2 connected but got none, 3 could not change user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(0);
        // Connected after all: the receiver must drop it without reading.
        const char request[] = {1, 0, 0, 0, 0};
        (void)!::write(fd, request, sizeof request);
        char answer;
        ::_exit(::read(fd, &answer, 1) == 1 ? 1 : 2);
    }
    // Polled without blocking, because the receiver lives in this thread. A blocking wait would
    // keep it from dropping the connection, and the child's read could wait for good.
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) QTest::qWait(5);
    ASSERT_TRUE(WIFEXITED(status));
    // Codes 0 and 2 both pass: being kept from connecting and being dropped without an answer are
    // equally good.
    EXPECT_NE(WEXITSTATUS(status), 1) << "answered another user";
    EXPECT_NE(WEXITSTATUS(status), 3) << "could not become another user";
    EXPECT_EQ(runs(), before);
}

// While any window of the program is open over the main window, a handed-over log waits: the
// window's work stays on the log it was opened for, and the log follows once it is closed.
TEST_F(ReceiverTest, AHandOffWaitsForEveryOpenWindow)
{
    ASSERT_TRUE(receiver->Listen(name()));
    settle();
    const QString kara05 = QString::fromStdString(dir.file("kara05.dat"));
    fs::rename(dir.file("kara04.dat"), dir.file("kara04.gone"));
    // The second start, made while the window is open: it hears that its log waits.
    auto duringTheWindow = [&](const char* what) {
        const int before = runs();
        const auto [answered, loaded] = handOverFromAnotherThread(&kara05, 300);
        EXPECT_EQ(answered, HandOverResult::Queued) << what;
        EXPECT_FALSE(loaded) << what;
        EXPECT_EQ(runs(), before) << what;
        EXPECT_EQ(panel0(), " 原木: kara01.dat") << what;
        EXPECT_EQ(receiver->Pending(), 1) << what;
    };
    struct Case {
        const char* what;
        std::function<void()> open;
        int answer;
        bool adopts = false;
    };
    int opened = 0;
    const Case cases[] = {
        {"自動生成, adopted", [&] { click(window->MakePtnBtn); }, MakePtnAdopt, true},
        {"自動生成, discarded", [&] { click(window->MakePtnBtn); }, MakePtnDiscard},
        {"緩和条件の設定", [&] { click(window->KanwaSetBtn); }, QDialog::Rejected},
        {"既定パターン表示", [&] { click(window->DrawPtrnBtn); }, QDialog::Rejected},
        {"累計", [&] { QTest::mouseClick(window->RuikeiMem->viewport(), Qt::LeftButton); }, QDialog::Rejected},
        {"計測データ", [&] { click(window->MeasuredBtn); }, QDialog::Rejected},
        {"a message", [&] { click(window->K04Btn); }, 0},
        {"丸身の表示", [&] {
             const TPatterns& p = window->Patterns();
             const TBuzai& b = p.Pattern[static_cast<std::size_t>(p.Selected)].Buzai[0];
             QTest::mouseClick(window->XYImg, Qt::LeftButton, Qt::NoModifier,
                               QPoint(TXYImage::PixelX(static_cast<float>(b.X + window->Log().NaisetsuEn.x)),
                                      TXYImage::PixelY(static_cast<float>(b.Y + window->Log().NaisetsuEn.y))));
         }, MarumiEnd},
        {"出力, its file dialog", [&] { ExportWithDialog(*window, ExportFormats().front()); }, QDialog::Rejected},
        {"the 出力 menu", [&] {
             // Pressed from the keyboard: a mouse's release could land on the open menu.
             window->ExportBtn->click();
             auto* menu = QApplication::activePopupWidget();
             ASSERT_NE(menu, nullptr);
             duringTheWindow("the 出力 menu");
             ++opened;
             menu->close();
         }, 0},
    };
    for (const Case& c : cases) {
        click(window->K01btn);
        ASSERT_EQ(panel0(), " 原木: kara01.dat");
        opened = 0;
        seams::SetModalHandler([&](QDialog&) {
            if (opened++ == 0) duringTheWindow(c.what);
            return c.answer;
        });
        seams::SetMessageHandler([&](const QString& t) {
            messages << t;
            if (opened++ == 0) duringTheWindow(c.what);
        });
        c.open();
        EXPECT_EQ(opened, 1) << c.what;
        if (c.adopts) {
            // Adopted on the log it was generated for.
            EXPECT_EQ(window->Patterns().Selected, WorkPattern) << c.what;
            EXPECT_EQ(panel0(), " 原木: kara01.dat") << c.what;
        }
        carryOutAll();
        EXPECT_EQ(receiver->Pending(), 0) << c.what;
        EXPECT_EQ(panel0(), " 原木: kara05.dat") << c.what << ": loaded once the window closed";
        EXPECT_NE(window->Patterns().Selected, WorkPattern) << c.what;
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("kara04.dat"));
}

// Senders that go away at once, while the messages about their logs are open one after the
// other in real message boxes: each log is handled once, in order, one message at a time.
TEST_F(ReceiverTest, StackedHandOffsOfGoneSendersAreHandledOnceEachOneMessageAtATime)
{
    ASSERT_TRUE(receiver->Listen(name()));
    int open = 0, mostOpen = 0;
    seams::SetMessageHandler([&](const QString& t) {
        messages << t;
        mostOpen = std::max(mostOpen, ++open);
        QMessageBox box(QMessageBox::NoIcon, "Lumbrevia", t, QMessageBox::Ok);
        QTimer::singleShot(15, &box, &QMessageBox::accept);
        box.exec();
        --open;
    });
    constexpr int Senders = 30;
    for (int i = 0; i < Senders; ++i) {
        const QString missing = QString::fromStdString(dir.file("gone" + std::to_string(i) + ".dat"));
        const QByteArray request = HandOffRequest(&missing);
        const int fd = connectRaw();
        ASSERT_EQ(::write(fd, request.constData(), static_cast<std::size_t>(request.size())), request.size());
        ::close(fd);
        if (i % 3 == 0) QTest::qWait(5);  // some arrive while a message is open
    }
    for (int i = 0; i < 1000 && messages.size() < Senders; ++i) QTest::qWait(10);
    carryOutAll();
    ASSERT_EQ(messages.size(), Senders);
    for (int i = 0; i < Senders; ++i)
        EXPECT_TRUE(messages[i].contains(QString("gone%1.dat").arg(i))) << messages[i].toStdString();
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(panel0(), " 原木: kara01.dat");
}

// A request is read once it is whole, and never beyond what a path can hold.
TEST_F(ReceiverTest, ARequestBeyondAPathsLengthIsRefusedUnread)
{
    ASSERT_TRUE(receiver->Listen(name()));
    const int before = runs();
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"4 GB declared", QByteArray::fromHex("01fffffff0") + QByteArray(1000, 'a')},
        {"one byte over", QByteArray::fromHex("01") + QByteArray::fromHex("00010002") + QByteArray(100, 'a')},
        {"an odd count", QByteArray::fromHex("0100000003") + QByteArray(3, 'a')},
        {"no such kind", QByteArray::fromHex("07")},
    };
    for (const auto& c : cases) {
        const int fd = connectRaw();
        ASSERT_EQ(::write(fd, c.bytes.constData(), static_cast<std::size_t>(c.bytes.size())), c.bytes.size());
        char answer = 0;
        ssize_t got = -1;
        for (int i = 0; i < 200 && got < 0; ++i) {
            QTest::qWait(5);
            got = ::recv(fd, &answer, 1, MSG_DONTWAIT);
        }
        EXPECT_EQ(got, 0) << c.what << ": closed without an answer";
        ::close(fd);
    }
    // A whole request of the longest kind is taken.
    const QString longest = QString::fromStdString(dir.file("")) + QString(int(MaxRequestBytes / 2) - int(dir.file("").size()) - 4, 'x') + ".dat";
    const QByteArray request = HandOffRequest(&longest);
    ASSERT_EQ(request.size(), 1 + 4 + MaxRequestBytes);
    const int fd = connectRaw();
    ASSERT_EQ(::write(fd, request.constData(), static_cast<std::size_t>(request.size())), request.size());
    carryOutAll();
    ::close(fd);
    EXPECT_EQ(receiver->Pending(), 0);
    EXPECT_EQ(receiver->windowTitle(), longest);
    ASSERT_EQ(messages.size(), 1) << "the missing file is reported";
    EXPECT_EQ(runs(), before);
}

// The folder of the lock and the socket is this user's alone, or there is none.
TEST(InstanceFolder, ThisUsersAloneOrNone)
{
    TempDir dir;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(dir.path()));
    const std::string own = dir.file("lumbrevia-" + std::to_string(::getuid()));
    fs::create_directories(dir.file("rt"));

    fs::permissions(dir.file("rt"), fs::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.file("rt")));
    EXPECT_EQ(InstanceFolder().toStdString(), dir.file("rt"));

    fs::permissions(dir.file("rt"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(InstanceFolder().toStdString(), own) << "a runtime folder open to others is not used";
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all) << "made for this user alone";

    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceFolder().toStdString(), own);
    fs::permissions(own, fs::perms::all);
    EXPECT_TRUE(InstanceFolder().isEmpty()) << "a folder of that name open to others";
    EXPECT_TRUE(InstanceName().isEmpty());
    fs::remove(own);
    fs::create_directory_symlink(dir.file("rt"), own);
    EXPECT_TRUE(InstanceFolder().isEmpty()) << "a link in its place";
    TInstanceMutex alone{InstanceName()};
    EXPECT_TRUE(alone.Acquire()) << "without a folder, the program runs on its own";

    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", runtime);
    if (tmp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmp);
}

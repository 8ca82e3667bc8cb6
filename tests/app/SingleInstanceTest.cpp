// One instance at a time inside one test program: the mutex, the text handed over, and the
// receiver with the main window, reached through its real socket.

#include <gtest/gtest.h>

#include <QLabel>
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
    std::pair<bool, bool> handOverFromAnotherThread(const QString* text)
    {
        // These are shared between the two threads and so are atomic. answered is a plain bool
        // because it is read after join, which orders the accesses.
        std::atomic<bool> finished{false}, handled{false}, handledBeforeReturn{false};
        bool answered = false;
        auto c = QObject::connect(receiver.get(), &TMessageFrm::handedOver, [&] { handled = true; });
        std::thread second([&] {
            answered = HandOver(text, name());
            // Read straight after HandOver returns. If the receiver had not finished by then, this
            // stays false even when it finishes a moment later.
            handledBeforeReturn = handled.load();
            finished = true;
        });
        while (!finished) QTest::qWait(5);
        // Joined when the thread is already done. Joining earlier would block both sides: HandOver
        // waits for an answer that this thread can give only while it handles messages.
        second.join();
        // The connected lambda writes to a local variable, so it must not outlive this call; the
        // next hand-over would write to a variable that is gone.
        QObject::disconnect(c);
        return {answered, handledBeforeReturn.load()};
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
    // Listening has to begin before the second start, which would otherwise find nobody and return
    // false.
    ASSERT_TRUE(receiver->Listen(name()));
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    const int before = runs();
    const auto [answered, loadedFirst] = handOverFromAnotherThread(&kara03);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(loadedFirst);
    EXPECT_EQ(runs(), before + 1);
    EXPECT_EQ(panel0(), " 原木: kara03.dat");

    // Without a text there is nothing to load, but the receiver still reports that it has finished
    // and the second start still gets its answer. The run count stays where the first hand-over
    // left it.
    const auto [frontOnly, frontFirst] = handOverFromAnotherThread(nullptr);
    EXPECT_TRUE(frontOnly && frontFirst);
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
    EXPECT_TRUE(answered && loadedFirst);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("nowhere.dat")) << messages[0].toStdString();
    // The failed load leaves the log from the start in place.
    EXPECT_EQ(panel0(), " 原木: kara01.dat");
}

TEST_F(ReceiverTest, NoReceiverOrAStaleSocketTakesNothing)
{
    const QString kara03 = QString::fromStdString(dir.file("kara03.dat"));
    // Called directly in this thread, which works because there is no receiver here whose answer
    // would need this thread's message handling.
    EXPECT_FALSE(HandOver(&kara03, name())) << "nothing there";

    // A socket left behind by a process that ended without closing it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = name().toStdString();
    // At most one byte less than the field is copied into a zeroed structure, so the path ends in
    // a null byte.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // bind created this file and close does not remove it. The check makes sure the next call
    // meets a dead socket and not an empty place.
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(HandOver(&kara03, name())) << "nobody listens there";

    // The next first instance takes its place.
    ASSERT_TRUE(receiver->Listen(name()));
    // Binding to a path that already exists fails, so Listen must have cleared the old socket away
    // for this hand-over to be answered.
    EXPECT_TRUE(handOverFromAnotherThread(&kara03).first);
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

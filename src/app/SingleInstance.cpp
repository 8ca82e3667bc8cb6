#include "app/SingleInstance.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/Kidori.h"
#include "app/Seams.h"

namespace lumbrevia {

namespace {

constexpr const char* ReceiverCaption = "MessageFrm";
constexpr int ReceiverWidth = 418;
constexpr int ReceiverHeight = 282;
// The receiver's answers: it has the request; the request waits for a window open there to be
// closed; the request has been carried out.
constexpr char Taken = 3;
constexpr char Queued = 2;
constexpr char Loaded = 1;
// A connection that has not sent its whole request by then is dropped.
constexpr int RequestPatienceMs = 10000;
// How often a request that waits for the window looks again.
constexpr int RetryMs = 50;

// The user at the other end of a local socket, as the kernel recorded it when the connection
// was made; false when it cannot be told.
bool peerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (descriptor < 0 || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
}

// A folder (not a link to one) that this user owns and nobody else may enter.
bool folderOfThisUserAlone(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString InstanceFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && folderOfThisUserAlone(runtime)) return runtime;
    const QString own = QDir::tempPath() + "/lumbrevia-" + QString::number(::getuid());
    // An existing folder of that name is used only if it passes the same test.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return folderOfThisUserAlone(own) ? own : QString();
}

QString InstanceName()
{
    const QString folder = InstanceFolder();
    return folder.isEmpty() ? QString() : folder + "/Lumbrevia Mutex-" + QString::number(::getuid());
}

QString HandOffText(const QString& argument, const QString& workingFolder)
{
    if (argument.isEmpty() || argument == ReceiverCaption) return argument;
    return QDir(workingFolder).absoluteFilePath(argument);
}

QByteArray HandOffRequest(const QString* text)
{
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint8(text ? 1 : 0);
    if (text) out << *text;
    return request;
}

TInstanceMutex::TInstanceMutex(const QString& name) : path_(name.isEmpty() ? QString() : name + ".lock") {}

TInstanceMutex::~TInstanceMutex()
{
    if (fd_ >= 0) ::close(fd_);
}

bool TInstanceMutex::Acquire()
{
    if (fd_ >= 0 || path_.isEmpty()) return true;
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

HandOverResult HandOver(const QString* text, QDeadlineTimer deadline, const QString& name)
{
    if (name.isEmpty()) return HandOverResult::NoReceiver;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return HandOverResult::NoReceiver;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOverResult::NoReceiver;
    }
    socket.write(HandOffRequest(text));
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return HandOverResult::NoAnswer;
    // First the receiver says that it has the request, and at once when it waits for a window
    // open there to be closed; then that it has carried it out, which may wait for the user to
    // close a message about the log.
    bool taken = false;
    while (!deadline.hasExpired()) {
        if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        for (const char answer : socket.readAll()) {
            if (answer == Loaded) return HandOverResult::Loaded;
            if (answer == Queued) return HandOverResult::Queued;
            if (answer == Taken) taken = true;
        }
    }
    return taken ? HandOverResult::Queued : HandOverResult::NoAnswer;
}

TMessageFrm::TMessageFrm(TKidoriFrm& kidori, QWidget* parent)
    : QWidget(parent), kidori_(kidori), server_(new QLocalServer(this)), retry_(new QTimer(this))
{
    setObjectName("MessageFrm");
    setWindowTitle(ReceiverCaption);
    resize(ReceiverWidth, ReceiverHeight);
    retry_->setInterval(RetryMs);
    connect(retry_, &QTimer::timeout, this, &TMessageFrm::carryOut);
    connect(server_, &QLocalServer::newConnection, this, &TMessageFrm::acceptConnection);
}

TMessageFrm::~TMessageFrm() = default;

bool TMessageFrm::Listen(const QString& name)
{
    if (name.isEmpty()) return false;
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(name);
}

void TMessageFrm::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        // The socket keeps no more than one request of the longest kind.
        socket->setReadBufferSize(MaxRequestBytes + 16);
        auto* patience = new QTimer(socket);
        patience->setObjectName("RequestPatience");
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, socket, &QLocalSocket::abort);
        patience->start(RequestPatienceMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void TMessageFrm::readRequest(QLocalSocket* socket)
{
    // Read once it is whole, and only what it declares; a request that declares more than a
    // path can hold ends the connection unread.
    const QByteArray head = socket->peek(5);
    if (head.isEmpty()) return;
    const quint8 hasText = static_cast<quint8>(head[0]);
    qint64 size = 1;
    if (hasText > 1) {
        socket->abort();
        return;
    }
    if (hasText == 1) {
        if (head.size() < 5) return;
        quint32 bytes = qFromBigEndian<quint32>(head.constData() + 1);
        if (bytes == 0xFFFFFFFFu) bytes = 0;  // a null text
        if (bytes > MaxRequestBytes || bytes % 2 != 0) {
            socket->abort();
            return;
        }
        size = 5 + static_cast<qint64>(bytes);
    }
    if (socket->bytesAvailable() < size) return;
    const QByteArray request = socket->read(size);
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    delete socket->findChild<QTimer*>("RequestPatience");

    Request r;
    r.sender = socket;
    if (hasText == 1) {
        QDataStream in(request.mid(1));
        in.setVersion(QDataStream::Qt_6_0);
        QString text;
        in >> text;
        r.text = text;
    }
    socket->write(&Taken, 1);
    if (!queue_.empty() || !windowFree()) socket->write(&Queued, 1);
    queue_.push_back(std::move(r));
    QTimer::singleShot(0, this, &TMessageFrm::carryOut);
}

bool TMessageFrm::windowFree() const
{
    // Free: no dialog or message of the program is open, nor a menu (出力...), no handler of
    // another event is under way (one with a loop of its own, a demonstration's wait, handles
    // events below it), and no demonstration runs. The event that carries the request out is
    // itself one being handled.
    return !carrying_ && !seams::ModalOpen() && !QApplication::activePopupWidget() && seams::HandlerDepth() <= 1 &&
           kidori_.Termination();
}

void TMessageFrm::carryOut()
{
    if (queue_.empty()) {
        retry_->stop();
        return;
    }
    if (!windowFree()) {
        if (!retry_->isActive()) retry_->start();
        return;
    }
    Request r = std::move(queue_.front());
    queue_.pop_front();
    // Whatever way the run ends (a message, an error the general report shows), the sender is
    // answered and the next request follows.
    struct Done {
        TMessageFrm& f;
        QPointer<QLocalSocket> sender;
        ~Done()
        {
            f.carrying_ = false;
            if (sender && sender->state() == QLocalSocket::ConnectedState) {
                sender->write(&Loaded, 1);
                sender->disconnectFromServer();
            }
            if (!f.queue_.empty() && !f.retry_->isActive()) f.retry_->start();
        }
    } done{*this, r.sender};
    carrying_ = true;
    Receive(r.text ? &*r.text : nullptr);
}

void TMessageFrm::Receive(const QString* text)
{
    struct After {
        TMessageFrm& f;
        ~After()
        {
            f.bringToFront();
            emit f.handedOver();
        }
    } after{*this};
    if (text) {
        setWindowTitle(*text);
        const QString caption = windowTitle();
        if (caption != ReceiverCaption) seams::Guarded([&] { kidori_.Main(caption.toStdString(), false, true); });
    }
}

void TMessageFrm::bringToFront()
{
    // Restored to the state it had before it was minimised (maximised stays maximised).
    if (kidori_.isMinimized()) kidori_.setWindowState(kidori_.windowState() & ~Qt::WindowMinimized);
    kidori_.show();
    kidori_.raise();
    kidori_.activateWindow();
}

}  // namespace lumbrevia

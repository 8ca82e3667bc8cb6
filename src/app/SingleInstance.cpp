#include "app/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/Kidori.h"
#include "app/Seams.h"

namespace lumbrevia {

namespace {

constexpr const char* ReceiverCaption = "MessageFrm";
constexpr int ReceiverWidth = 418;
constexpr int ReceiverHeight = 282;
constexpr auto StreamVersion = QDataStream::Qt_6_0;
constexpr quint8 Answered = 1;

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

}  // namespace

QString InstanceName()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    return folder + "/Lumbrevia Mutex-" + QString::number(::getuid());
}

QString HandOffText(const QString& argument, const QString& workingFolder)
{
    if (argument.isEmpty() || argument == ReceiverCaption) return argument;
    return QDir(workingFolder).absoluteFilePath(argument);
}

TInstanceMutex::TInstanceMutex(const QString& name) : path_(name + ".lock") {}

TInstanceMutex::~TInstanceMutex()
{
    if (fd_ >= 0) ::close(fd_);
}

bool TInstanceMutex::Acquire()
{
    if (fd_ >= 0) return true;
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

bool HandOver(const QString* text, const QString& name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(3000)) return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    QByteArray request;
    QDataStream out(&request, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out << quint8(text ? 1 : 0);
    if (text) out << *text;
    socket.write(request);
    if (!socket.waitForBytesWritten(3000)) return false;
    // The answer comes when the running instance has finished with the file, which may wait for
    // the user to close a message there: no time limit, only the end of the connection.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(-1)) return false;
    return true;
}

TMessageFrm::TMessageFrm(TKidoriFrm& kidori, QWidget* parent)
    : QWidget(parent), kidori_(kidori), server_(new QLocalServer(this))
{
    setObjectName("MessageFrm");
    setWindowTitle(ReceiverCaption);
    resize(ReceiverWidth, ReceiverHeight);
    connect(server_, &QLocalServer::newConnection, this, &TMessageFrm::acceptConnection);
}

TMessageFrm::~TMessageFrm() = default;

bool TMessageFrm::Listen(const QString& name)
{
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
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void TMessageFrm::readRequest(QLocalSocket* socket)
{
    QDataStream in(socket);
    in.setVersion(StreamVersion);
    in.startTransaction();
    quint8 hasText = 0;
    QString text;
    in >> hasText;
    if (hasText) in >> text;
    if (!in.commitTransaction()) return;
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);

    // The second start waits for this answer, also when the run ends in an error, and the
    // connection may go while a message of the run is open.
    struct Answer {
        QPointer<QLocalSocket> socket;
        ~Answer()
        {
            if (!socket) return;
            socket->write(reinterpret_cast<const char*>(&Answered), 1);
            socket->disconnectFromServer();
        }
    } answer{socket};
    Receive(hasText ? &text : nullptr);
}

void TMessageFrm::Receive(const QString* text)
{
    if (text) {
        setWindowTitle(*text);
        const QString caption = windowTitle();
        if (caption != ReceiverCaption) seams::Guarded([&] { kidori_.Main(caption.toStdString(), false, true); });
    }
    bringToFront();
    emit handedOver();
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

#pragma once
// One instance of the program at a time. The first start holds the instance mutex for the life
// of its process and runs the receiver; a second start finds the receiver, hands it its
// command-line file, has the running window brought to the front and ends.
//
// The mutex is an exclusive lock on a file and the receiver a local socket, both in a folder of
// the user's alone (the runtime folder, or one the program makes for the user) and named after
// "Lumbrevia Mutex" and the user id. The kernel releases the lock when the process ends,
// however it ends, so a crashed instance blocks no later start; the socket it leaves behind is
// removed by the next first instance, which holds the lock. Only the same user can reach the
// socket, and each side checks the other's user id on the connection itself.
//
// The receiver reads a request, answers at once that it has it, and carries it out later from
// the main loop, one request at a time and only while no window of the program is open over
// the main window: a log never changes under a dialog the user is working in, and a message
// about one handed-over log is closed before the next log is loaded.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace lumbrevia {

class TKidoriFrm;

// The longest request the receiver reads, in bytes: a path of 32,768 characters.
inline constexpr qint64 MaxRequestBytes = 64 * 1024;
// How long a second start waits for the running window, in all.
inline constexpr int HandOverPatienceMs = 5000;

// The folder of the lock and the socket: $XDG_RUNTIME_DIR when it is a folder of this user's
// alone, else "lumbrevia-<user id>" in the temporary folder, made for this user alone. Empty
// when neither is a folder of this user's alone (another user made it, or it is open to
// others): the program then runs without the single-instance rule.
QString InstanceFolder();

// "Lumbrevia Mutex-<user id>" in the instance folder: the socket of the receiver; the mutex is
// the same name with ".lock". Empty without an instance folder.
QString InstanceName();

// What a second start hands over for its argument: the absolute path of the file, a relative
// name resolved in the starting process's own working folder. The receiver's own caption
// "MessageFrm", which the receiver never loads, goes as it is.
QString HandOffText(const QString& argument, const QString& workingFolder);

// The bytes of a request: a flag byte (1: a text follows, 0: only to the front), then the text
// as a 32-bit big-endian byte count and its UTF-16 big-endian code units.
QByteArray HandOffRequest(const QString* text);

// The named mutex: held from Acquire until the object (or the process) ends.
class TInstanceMutex {
public:
    explicit TInstanceMutex(const QString& name = InstanceName());
    ~TInstanceMutex();
    TInstanceMutex(const TInstanceMutex&) = delete;
    TInstanceMutex& operator=(const TInstanceMutex&) = delete;

    // True when this process now holds the mutex (no other instance runs); false when another
    // process holds it. A mutex that cannot be made at all (no instance folder) counts as held
    // here: the program then runs on its own, as without the single-instance rule.
    bool Acquire();

private:
    QString path_;
    int fd_ = -1;
};

enum class HandOverResult {
    Loaded,      // the running window has carried the request out
    Queued,      // it has the request and carries it out once the window open there (a dialog,
                 // a message about an earlier log or about this one) is closed
    NoReceiver,  // nobody took the request (nobody listens, or not this user): nothing was sent
    NoAnswer,    // the request went out and the running window did not answer in time
};

// The second start: hands the text (when given) to the running instance's receiver and waits,
// until the deadline at most, until the receiver has carried it out.
HandOverResult HandOver(const QString* text, QDeadlineTimer deadline, const QString& name = InstanceName());

// The receiver: a window never shown whose caption is the mailbox. A handed-over text becomes
// its caption; unless the caption is then "MessageFrm" the main window runs the pipeline on it,
// then the main window comes to the front (restored when minimised), and only then is the
// second start answered that its request has been carried out.
class TMessageFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMessageFrm(TKidoriFrm& kidori, QWidget* parent = nullptr);
    ~TMessageFrm() override;

    // Starts receiving on the socket of the name, after removing one left by an instance that
    // ended without closing it. Call while holding the mutex. False when the socket cannot be
    // made: the program then runs without receiving.
    bool Listen(const QString& name = InstanceName());

    // What the receiver does with one hand-off; text null: only the window to the front.
    void Receive(const QString* text);

    // Requests read and not yet carried out.
    int Pending() const { return static_cast<int>(queue_.size()); }

signals:
    // After each hand-off has been handled.
    void handedOver();

private:
    struct Request {
        std::optional<QString> text;
        QPointer<QLocalSocket> sender;
    };

    void acceptConnection();
    void readRequest(QLocalSocket* socket);
    // Carries out the oldest request when the window is free for it, else tries again later.
    void carryOut();
    bool windowFree() const;
    void bringToFront();

    TKidoriFrm& kidori_;
    QLocalServer* server_;
    QTimer* retry_;
    std::deque<Request> queue_;
    bool carrying_ = false;
};

}  // namespace lumbrevia

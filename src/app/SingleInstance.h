#pragma once
// One instance of the program at a time. The first start holds the instance mutex for the life
// of its process and runs the receiver; a second start finds the receiver, hands it its
// command-line file, has the running window brought to the front and ends.
//
// The mutex is an exclusive lock on a file and the receiver a local socket, both in the user's
// private runtime folder and named after "Lumbrevia Mutex" and the user id. The kernel releases
// the lock when the process ends, however it ends, so a crashed instance blocks no later start;
// the socket it leaves behind is removed by the next first instance, which holds the lock. Only
// the same user can reach the socket (the folder and the socket are the user's alone), and each
// side checks the other's user id on the connection itself.

#include <QString>
#include <QStringList>
#include <QWidget>

class QLocalServer;
class QLocalSocket;

namespace lumbrevia {

class TKidoriFrm;

// "Lumbrevia Mutex-<user id>" in the user's runtime folder: the socket of the receiver; the
// mutex is the same name with ".lock".
QString InstanceName();

// What a second start hands over for its argument: the absolute path of the file, a relative
// name resolved in the starting process's own working folder. The receiver's own caption
// "MessageFrm", which the receiver never loads, goes as it is.
QString HandOffText(const QString& argument, const QString& workingFolder);

// The named mutex: held from Acquire until the object (or the process) ends.
class TInstanceMutex {
public:
    explicit TInstanceMutex(const QString& name = InstanceName());
    ~TInstanceMutex();
    TInstanceMutex(const TInstanceMutex&) = delete;
    TInstanceMutex& operator=(const TInstanceMutex&) = delete;

    // True when this process now holds the mutex (no other instance runs); false when another
    // process holds it. A mutex that cannot be made at all (no runtime folder) counts as held
    // here: the program then runs on its own, as without the single-instance rule.
    bool Acquire();

private:
    QString path_;
    int fd_ = -1;
};

// The second start: hands the text (when given) to the running instance's receiver, waits until
// the receiver has run the pipeline on it and brought its window to the front, and returns.
// False when no receiver answers (the first instance is still starting, or is not this user's):
// nothing is handed over.
bool HandOver(const QString* text, const QString& name = InstanceName());

// The receiver: a window never shown whose caption is the mailbox. A handed-over text becomes
// its caption; unless the caption is then "MessageFrm" the main window runs the pipeline on it,
// then the main window comes to the front (restored when minimised), and only then is the
// second start answered.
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

signals:
    // After each hand-off has been handled.
    void handedOver();

private:
    void acceptConnection();
    void readRequest(QLocalSocket* socket);
    void bringToFront();

    TKidoriFrm& kidori_;
    QLocalServer* server_;
};

}  // namespace lumbrevia

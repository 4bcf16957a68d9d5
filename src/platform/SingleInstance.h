#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

// One running program per user. Two processes would share the wizard's drafts and the
// session files, so every start, not only a start by a link, goes through here first:
//
//   SingleInstance instance;
//   if (instance.claim(app.arguments()) == SingleInstance::Claim::handedOver)
//       return 0;                      // the running program has the arguments now
//   QObject::connect(&instance, &SingleInstance::argumentsReceived, …);
//
// The first start listens on a local socket at a full path in the user's runtime folder
// (XDG_RUNTIME_DIR, which only the user may enter), and also in the folder of the settings,
// kept the user's alone, for starts that find no runtime folder or can't use it. A folder
// that is not the user's alone (mode 0700, their own) is never used; where no socket can be
// had, the program does not run.
//
// Which start is the one instance is decided by a lock on a file beside each socket, which
// the instance holds until it ends (the system lets it go when a program crashes): of two
// starts at the same moment exactly one gets it, and the other hands its arguments over.
// What the holder finds at a socket path is left over, and it is replaced; only a program of
// an earlier version, which takes no lock, is still handed the arguments when it listens there.
//
// A hand-over goes only to a socket of this user, listened on by a program of this user (a
// link can carry a sign-in code); only connections of processes of the same user are read.
// Connections are taken from the system's queue as they come, so that connections held open
// by another process can't keep a later start waiting there: a few are kept open at a time,
// the oldest silent one gives way to a newer one, and one that sends nothing for a while is
// closed. A later start writes its arguments as it connects, so it is read as it is taken.
// Should the socket stop listening all the same, it listens again.
//
// A program that is going to end lets go (letGo()) as soon as it knows: the next start is
// then the one instance, rather than handing its arguments to a program on its way out.
//
// Main thread only. claim() blocks for at most answerWaitMs when another start answers
// slowly.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        // This process is the one instance; argumentsReceived reports later starts.
        primary,
        // Another process runs and took the arguments: this one should end.
        handedOver,
        // The arguments are longer than a hand-over may be (maximumMessageBytes): nothing
        // was handed over or claimed, and the user should hear why.
        tooLong,
        // Neither could be done (no private folder, no socket could be made): this process
        // can't know whether another runs, so it must not run.
        refused,
        // Another process holds the claim but took no hand-over within answerWaitMs (it is
        // stuck, or its sockets are kept busy): nothing was handed over, and this process
        // must not run beside it.
        unanswered,
    };

    // The largest hand-over read; anything longer is dropped, and a start whose arguments
    // are longer does not send them.
    static constexpr qint64 maximumMessageBytes = 64 * 1024;

    // The most hand-overs open at a time; a newer one closes the oldest.
    static constexpr int maximumConnections = 4;
    // A hand-over that has not arrived whole by then is closed.
    static constexpr qint64 handOverTimeoutMs = 2000;
    // How often the program checks that it still listens.
    static constexpr qint64 listenCheckMs = 5000;
    // How long a later start tries to reach the program that holds the claim.
    static constexpr int answerWaitMs = 5000;

    // socketPath: where to listen; empty for defaultSocketPaths().
    explicit SingleInstance(QString socketPath = {}, QObject* parent = nullptr);
    // Listens on each path whose folder is the user's alone; a later start tries each.
    explicit SingleInstance(QStringList socketPaths, QObject* parent = nullptr);
    // Stops listening, then lets go of the claim.
    ~SingleInstance() override;

    Claim claim(const QStringList& arguments);
    // Stops listening, closes the hand-overs not yet read, then lets go of the claim: the
    // next start becomes the one instance. Nothing is reported after it.
    void letGo();
    // The paths this process listens on once it is the primary.
    QStringList listeningPaths() const;

    // "kestrova.socket" in the user's runtime folder (when there is one) and in the folder
    // of the settings.
    static QStringList defaultSocketPaths();

Q_SIGNALS:
    // A later start's arguments, its program name first, as it was given them.
    void argumentsReceived(const QStringList& arguments);

private:
    // Takes the claim of every path, in order: true when another process holds one of them
    // (this one then holds none), false when this process holds every claim it could have.
    bool lockAll(const QStringList& paths);
    void unlockAll();
    // Listens on the paths whose claim this process holds.
    Claim becomePrimary(const QStringList& arguments);
    bool handOver(const QString& path, const QStringList& arguments, const QDeadlineTimer& deadline);
    QLocalServer* listen(const QString& path);
    void accept();
    void take(QLocalSocket* socket);
    void read(QLocalSocket* socket);
    void close(QLocalSocket* socket);
    void checkListening();

    struct Listener {
        QString path;
        QLocalServer* server = nullptr;
    };

    QStringList m_paths;
    struct Lock {
        QString path;
        int descriptor = -1;
    };
    // The claims this process holds.
    QList<Lock> m_locks;
    QList<Listener> m_listeners;
    // The hand-overs open, oldest first.
    QList<QLocalSocket*> m_open;
    std::optional<quint64> m_listenCheck;
};

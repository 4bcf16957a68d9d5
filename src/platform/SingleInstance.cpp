#include "platform/SingleInstance.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int waitMs = 1000;

// A length, then the arguments in UTF-8, each ended by a NUL (which no argument can hold).
QByteArray encode(const QStringList& arguments) {
    QByteArray body;
    for (const QString& argument : arguments)
        body.append(argument.toUtf8()).append('\0');
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_4);
    framed << quint32(body.size());
    message.append(body);
    return message;
}

// Who is at the other end of a connected local socket.
struct Peer {
    std::optional<uid_t> user;
    // Why the user could not be told (errno), when it could not.
    int error = 0;
};

Peer peerOf(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (descriptor < 0)
        return {std::nullopt, EBADF};
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {std::nullopt, errno};
    return {credentials.uid, 0};
}

// The file whose lock is the claim of a socket path; it sits beside the socket.
QByteArray lockPath(const QString& socketPath) {
    return QFile::encodeName(socketPath + QStringLiteral(".lock"));
}

void makePrivateFolderQuietly(const QString& folder) {
    try {
        makePrivateFolder(folder);
    } catch (const FileError&) {
        // Found unusable when claimed.
    }
}
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : SingleInstance(socketPath.isEmpty() ? defaultSocketPaths() : QStringList{socketPath}, parent) {}

SingleInstance::SingleInstance(QStringList socketPaths, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(socketPaths)) {}

SingleInstance::~SingleInstance() {
    letGo();
}

void SingleInstance::letGo() {
    if (m_listenCheck)
        Clock::instance().cancel(*std::exchange(m_listenCheck, std::nullopt));
    // Hand-overs not read yet are dropped unread (their servers own them).
    for (QLocalSocket* socket : std::exchange(m_open, {}))
        delete socket;
    // The sockets go before the claim: a start that takes the claim next replaces them, and a
    // server closed after that would remove the new one's socket.
    for (Listener& listener : m_listeners)
        delete listener.server;
    m_listeners.clear();
    unlockAll();
}

QStringList SingleInstance::defaultSocketPaths() {
    const QString name = QStringLiteral("kestrova.socket");
    QStringList paths;
    // Qt checks that the folder belongs to the user and is theirs alone, and makes a private
    // one when XDG_RUNTIME_DIR is unset; it gives none when another user holds that one.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        paths << QDir(runtime).filePath(name);
    const QString settings = QFileInfo(Defaults::filePath()).path();
    makePrivateFolderQuietly(settings);
    paths << QDir(settings).filePath(name);
    return paths;
}

QStringList SingleInstance::listeningPaths() const {
    QStringList paths;
    for (const Listener& listener : m_listeners)
        if (listener.server && listener.server->isListening())
            paths << listener.path;
    return paths;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments) {
    // The running program would drop it without a word; no real link comes near it.
    if (encode(arguments).size() - qsizetype(sizeof(quint32)) > maximumMessageBytes) {
        klog("the arguments are longer than a hand-over may be: not sent");
        return Claim::tooLong;
    }
    QStringList usable;
    for (const QString& path : m_paths) {
        if (keepFolderPrivate(QFileInfo(path).path()))
            usable << path;
        else
            klog("single instance: a socket folder that is not the user's alone was not used");
    }
    if (usable.isEmpty()) {
        klog("could not listen for later starts: not running");
        return Claim::refused;
    }
    // The holder of a claim listens a moment after it took it, or lets go of it when it
    // finds another start holding a claim of its own, or when it is about to end; until then
    // this start tries again. A queue kept full by connections held open sends a connection
    // back at once; the holder soon takes room for it.
    const QDeadlineTimer deadline(answerWaitMs);
    for (;;) {
        if (!lockAll(usable))
            return becomePrimary(arguments);
        // The holder listens where it can, which may be on another path than the one whose
        // claim it was found holding.
        for (const QString& path : usable)
            if (handOver(path, arguments, deadline))
                return Claim::handedOver;
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    klog("another start holds the claim and took no hand-over: not running");
    return Claim::unanswered;
}

bool SingleInstance::lockAll(const QStringList& paths) {
    for (const QString& path : paths) {
        const int descriptor =
            ::open(lockPath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) {
            klog("single instance: could not open a lock file (%s)", std::strerror(errno));
            continue;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            m_locks.append({path, descriptor});
            continue;
        }
        const int error = errno;
        ::close(descriptor);
        if (error != EWOULDBLOCK) {
            klog("single instance: could not lock a lock file (%s)", std::strerror(error));
            continue;
        }
        unlockAll();
        return true;
    }
    return false;
}

void SingleInstance::unlockAll() {
    for (const Lock& lock : std::as_const(m_locks))
        ::close(lock.descriptor);
    m_locks.clear();
}

SingleInstance::Claim SingleInstance::becomePrimary(const QStringList& arguments) {
    // A program of an earlier version listens without the claim.
    for (const Lock& lock : std::as_const(m_locks))
        if (handOver(lock.path, arguments, QDeadlineTimer(waitMs))) {
            unlockAll();
            return Claim::handedOver;
        }
    for (const Lock& lock : std::as_const(m_locks))
        if (QLocalServer* server = listen(lock.path))
            m_listeners.append({lock.path, server});
    if (m_listeners.isEmpty()) {
        unlockAll();
        klog("could not listen for later starts: not running");
        return Claim::refused;
    }
    m_listenCheck = Clock::instance().schedule(listenCheckMs, this, [this] { checkListening(); });
    return Claim::primary;
}

bool SingleInstance::handOver(const QString& path, const QStringList& arguments,
                              const QDeadlineTimer& deadline) {
    // A link can carry a sign-in code: it goes only to a socket of this user (not a link to
    // one elsewhere), listened on by a program of this user.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != getuid())
        return false;
    // A wait of at least a moment, and never past the deadline by much.
    const auto wait = [&deadline] { return int(std::clamp<qint64>(deadline.remainingTime(), 50, waitMs)); };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(wait()))
        return false;
    const Peer listener = peerOf(socket.socketDescriptor());
    if (listener.user != getuid()) {
        klog("single instance: the socket is listened on by another user: nothing handed over");
        socket.abort();
        return false;
    }
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(wait()))
        return false;
    // The running program closes once it has read everything.
    socket.waitForDisconnected(wait());
    return true;
}

QLocalServer* SingleInstance::listen(const QString& path) {
    // Under the claim, whatever is at the path (a socket of a program that ended without
    // removing it, a link) is left over. A folder is not ours to remove.
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(file.constData(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        if (S_ISLNK(info.st_mode) || info.st_uid != getuid())
            klog("single instance: replaced a link or another user's file at the socket path");
        ::unlink(file.constData());
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Connections beyond these wait in the system's queue, not among our descriptors.
    server->setMaxPendingConnections(1);
    if (!server->listen(path)) {
        delete server;
        return nullptr;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return server;
}

void SingleInstance::accept() {
    for (const Listener& listener : std::as_const(m_listeners)) {
        QLocalServer* server = listener.server;
        while (server && server->hasPendingConnections()) {
            QLocalSocket* socket = server->nextPendingConnection();
            const Peer peer = peerOf(socket->socketDescriptor());
            if (peer.user != getuid()) {
                if (peer.user)
                    klog("refused a connection from another user");
                else if (socket->state() != QLocalSocket::ConnectedState)
                    klog("a later start closed its connection before its hand-over was read");
                else
                    klog("closed a hand-over whose sender could not be told (%s)", std::strerror(peer.error));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            take(socket);
        }
    }
}

void SingleInstance::take(QLocalSocket* socket) {
    // Connections held open without a word must not keep a later start in the system's
    // queue, nor use up descriptors: the oldest one gives way.
    if (m_open.size() >= maximumConnections) {
        klog("closed a hand-over that sent nothing, to make room for a newer one");
        close(m_open.first());
    }
    m_open.append(socket);
    Clock::instance().schedule(handOverTimeoutMs, socket, [this, socket] {
        if (!m_open.contains(socket))
            return;
        klog("closed a hand-over that did not arrive in time");
        close(socket);
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        // What it sent before it closed still counts.
        read(socket);
        if (!m_open.contains(socket))
            return;
        klog("a later start closed its connection before its hand-over was read");
        close(socket);
    });
    read(socket);
}

void SingleInstance::close(QLocalSocket* socket) {
    if (!m_open.removeOne(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::checkListening() {
    for (Listener& listener : m_listeners) {
        if (listener.server && listener.server->isListening())
            continue;
        // Qt closes the server, and removes its socket, when an accept fails. The claim is
        // still this program's, so the path is too.
        klog("the socket for later starts stopped listening; listening again");
        if (listener.server)
            listener.server->deleteLater();
        listener.server = listen(listener.path);
    }
    m_listenCheck = Clock::instance().schedule(listenCheckMs, this, [this] { checkListening(); });
}

void SingleInstance::read(QLocalSocket* socket) {
    const QByteArray head = socket->peek(sizeof(quint32));
    if (head.size() < qsizetype(sizeof(quint32)))
        return;
    quint32 size = 0;
    QDataStream(head) >> size;
    if (size > maximumMessageBytes) {
        klog("dropped a hand-over of %u bytes", size);
        close(socket);
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32) + size))
        return;
    socket->read(sizeof(quint32));
    const QByteArray body = socket->read(size);
    m_open.removeOne(socket);
    socket->disconnect(this);
    socket->disconnectFromServer();
    socket->deleteLater();
    if (!body.isEmpty() && !body.endsWith('\0')) {
        klog("dropped a hand-over that could not be read");
        return;
    }
    QStringList arguments;
    if (!body.isEmpty())
        for (const QByteArray& argument : body.chopped(1).split('\0'))
            arguments << QString::fromUtf8(argument);
    Q_EMIT argumentsReceived(arguments);
}

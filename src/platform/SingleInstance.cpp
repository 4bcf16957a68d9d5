#include "platform/SingleInstance.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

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

// The peer runs as this user (the folder already keeps others out; this says so for sure).
bool isSameUser(QLocalSocket* socket) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == getuid();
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

SingleInstance::~SingleInstance() = default;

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
    for (int attempt = 0; attempt < 2 && !usable.isEmpty(); ++attempt) {
        for (const QString& path : usable)
            if (handOver(path, arguments))
                return Claim::handedOver;
        for (const QString& path : usable)
            if (QLocalServer* server = listen(path))
                m_listeners.append({path, server});
        if (!m_listeners.isEmpty()) {
            Clock::instance().schedule(listenCheckMs, this, [this] { checkListening(); });
            return Claim::primary;
        }
    }
    klog("could not listen for later starts: not running");
    return Claim::refused;
}

bool SingleInstance::handOver(const QString& path, const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    // The running program closes once it has read everything.
    socket.waitForDisconnected(waitMs);
    return true;
}

QLocalServer* SingleInstance::listen(const QString& path) {
    // Nothing answered at the path: a socket there is left over from a program that ended
    // without removing it.
    if (QFileInfo(path).exists() && !QFileInfo(path).isDir())
        QLocalServer::removeServer(path);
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
        while (server && m_open < maximumConnections && server->hasPendingConnections()) {
            QLocalSocket* socket = server->nextPendingConnection();
            ++m_open;
            connect(socket, &QObject::destroyed, this, [this] {
                --m_open;
                // Let the next waiting start in.
                QMetaObject::invokeMethod(this, &SingleInstance::accept, Qt::QueuedConnection);
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!isSameUser(socket)) {
                klog("refused a connection from another user");
                socket->abort();
                socket->deleteLater();
                continue;
            }
            Clock::instance().schedule(handOverTimeoutMs, socket, [socket] {
                klog("closed a hand-over that did not arrive in time");
                socket->abort();
                socket->deleteLater();
            });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            read(socket);
        }
    }
}

void SingleInstance::checkListening() {
    for (Listener& listener : m_listeners) {
        if (listener.server && listener.server->isListening())
            continue;
        // Qt closes the server, and removes its socket, when an accept fails.
        klog("the socket for later starts stopped listening; listening again");
        if (listener.server)
            listener.server->deleteLater();
        QLocalSocket probe;
        probe.connectToServer(listener.path);
        if (probe.waitForConnected(100)) {
            klog("another start listens there now");
            probe.abort();
            listener.server = nullptr;
            continue;
        }
        listener.server = listen(listener.path);
    }
    Clock::instance().schedule(listenCheckMs, this, [this] { checkListening(); });
}

void SingleInstance::read(QLocalSocket* socket) {
    const QByteArray head = socket->peek(sizeof(quint32));
    if (head.size() < qsizetype(sizeof(quint32)))
        return;
    quint32 size = 0;
    QDataStream(head) >> size;
    if (size > maximumMessageBytes) {
        klog("dropped a hand-over of %u bytes", size);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32) + size))
        return;
    socket->read(sizeof(quint32));
    const QByteArray body = socket->read(size);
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

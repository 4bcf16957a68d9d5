#include "platform/SingleInstance.h"

#include "platform/Log.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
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
} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    // Qt checks that the folder belongs to the user and is theirs alone, and makes a private
    // one when XDG_RUNTIME_DIR is unset.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("kestrova.socket"));
}

SingleInstance::Claim SingleInstance::claim(const QStringList& arguments) {
    if (m_path.isEmpty()) {
        klog("no runtime folder: a second start will not find this one");
        return Claim::alone;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (handOver(arguments))
            return Claim::handedOver;
        if (listen())
            return Claim::primary;
    }
    klog("could not listen for later starts");
    return Claim::alone;
}

bool SingleInstance::handOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(encode(arguments));
    if (!socket.waitForBytesWritten(waitMs))
        return false;
    // The running program closes once it has read everything.
    socket.waitForDisconnected(waitMs);
    return true;
}

bool SingleInstance::listen() {
    // Nothing answered at the path: a socket there is left over from a program that ended
    // without removing it.
    if (QFileInfo(m_path).exists() && !QFileInfo(m_path).isDir())
        QLocalServer::removeServer(m_path);
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(socket)) {
            klog("refused a connection from another user");
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        read(socket);
    }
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
        return;
    }
    if (socket->bytesAvailable() < qint64(sizeof(quint32) + size))
        return;
    socket->read(sizeof(quint32));
    const QByteArray body = socket->read(size);
    socket->disconnectFromServer();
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

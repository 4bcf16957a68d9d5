#include "platform/StuckConnection.h"

#include "platform/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <arpa/inet.h>
#include <chrono>
#include <cstddef>
#include <linux/tcp.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
// How long one look lasts, and how many at most for a port. A port is let go sooner once no
// network thread was seen reading one byte at a time for a whole second: Qt let go of the
// connection itself. (A busy machine may give the thread no time for a while: a second.)
constexpr auto lookTime = std::chrono::milliseconds(100);
constexpr int mostLooks = 100;
constexpr int quietLooksToEnd = 10;
// A socket read one byte at a time in this many looks in a row is shut down: one whole look
// at least, longer than any ordinary header takes.
constexpr int looksToClose = 3;
// Fewer read calls than this in a look is a thread going about its work, not one caught in
// a loop (which makes thousands, even on a busy machine).
constexpr qint64 leastCalls = 256;

// Qt names its network thread "QNetworkAccessManager thread"; the system keeps 15 bytes.
constexpr char networkThreadName[] = "QNetworkAccessM";

struct Reads {
    qint64 calls = 0;
    qint64 bytes = 0;
};

struct Socket {
    ino_t inode = 0;
    quint64 taken = 0;
};

// The read calls and bytes so far of each of Qt's network threads, by thread id.
std::map<QString, Reads> networkThreadReads() {
    std::map<QString, Reads> reads;
    const QString tasks = QStringLiteral("/proc/self/task");
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + QLatin1Char('/') + id + QStringLiteral("/comm"));
        if (!name.open(QIODevice::ReadOnly) || !name.readAll().startsWith(networkThreadName))
            continue;
        QFile io(tasks + QLatin1Char('/') + id + QStringLiteral("/io"));
        if (!io.open(QIODevice::ReadOnly))
            continue;
        Reads counted;
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("syscr:"))
                counted.calls = line.mid(6).trimmed().toLongLong();
            else if (line.startsWith("rchar:"))
                counted.bytes = line.mid(6).trimmed().toLongLong();
        }
        reads[id] = counted;
    }
    return reads;
}

// The socket behind fd when it is a TCP connection to one of those ports.
bool tcpSocketTo(int fd, const std::set<quint16>& ports, Socket* socket) {
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
        (domain != AF_INET && domain != AF_INET6))
        return false;
    length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    sockaddr_storage peer{};
    length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    const in_port_t peerPort = peer.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port
                                                          : reinterpret_cast<sockaddr_in*>(&peer)->sin_port;
    if (ports.count(ntohs(peerPort)) == 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    // What the process took out of it: what arrived less what waits unread, from a moment
    // when nothing arrived between the two.
    for (int attempt = 0; attempt < 3; ++attempt) {
        tcp_info first{};
        tcp_info second{};
        int unread = 0;
        socklen_t firstLength = sizeof first;
        socklen_t secondLength = sizeof second;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &first, &firstLength) != 0 ||
            firstLength < offsetof(tcp_info, tcpi_bytes_received) + sizeof first.tcpi_bytes_received ||
            ::ioctl(fd, FIONREAD, &unread) != 0 ||
            ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &second, &secondLength) != 0)
            return false;
        if (first.tcpi_bytes_received == second.tcpi_bytes_received) {
            socket->inode = status.st_ino;
            socket->taken = first.tcpi_bytes_received - quint64(unread);
            return true;
        }
    }
    return false;
}

// The process's TCP connections to those ports, by descriptor.
std::map<int, Socket> socketsTo(const std::set<quint16>& ports) {
    std::map<int, Socket> sockets;
    for (const QString& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int fd = entry.toInt(&number);
        Socket socket;
        if (number && tcpSocketTo(fd, ports, &socket))
            sockets[fd] = socket;
    }
    return sockets;
}

// The most bytes one network thread read during the look, one per call: 0 when none is
// caught in such a loop.
qint64 bytesReadOneByOne(const std::map<QString, Reads>& before, const std::map<QString, Reads>& after) {
    qint64 most = 0;
    for (const auto& [id, now] : after) {
        const auto then = before.find(id);
        if (then == before.end())
            continue;
        const qint64 calls = now.calls - then->second.calls;
        const qint64 bytes = now.bytes - then->second.bytes;
        if (calls >= leastCalls && bytes <= calls + calls / 8)
            most = std::max(most, bytes);
    }
    return most;
}

// The ports watched, each with the looks left to it and the looks in a row in which no
// network thread read one byte at a time. One watch runs at a time, on a thread of its own (a
// watch mostly waits, and would hold up the shared pool's work), and sees every port.
struct Watches {
    QMutex mutex;
    QWaitCondition wake;
    struct Port {
        int looksLeft = mostLooks;
        int quietLooks = 0;
    };
    std::map<quint16, Port> ports;
    bool watching = false;
    bool ending = false;
    QThreadPool pool;

    Watches() { pool.setMaxThreadCount(1); }
    // The program ends: the watch stops at once.
    ~Watches() {
        {
            const QMutexLocker lock(&mutex);
            ending = true;
            ports.clear();
        }
        wake.wakeAll();
        pool.waitForDone();
    }

    // One look's time, or less when the program ends.
    void pause() {
        const QMutexLocker lock(&mutex);
        if (!ending)
            wake.wait(&mutex, QDeadlineTimer(lookTime));
    }

    // The ports to look at next; none when the watch is over.
    std::set<quint16> next() {
        const QMutexLocker lock(&mutex);
        std::set<quint16> watched;
        for (const auto& [port, state] : ports)
            watched.insert(port);
        watching = !watched.empty();
        return watched;
    }

    // After a look at those ports.
    void looked(const std::set<quint16>& watched, bool quiet) {
        const QMutexLocker lock(&mutex);
        for (const quint16 port : watched) {
            const auto state = ports.find(port);
            if (state == ports.end())
                continue;
            state->second.quietLooks = quiet ? state->second.quietLooks + 1 : 0;
            if (--state->second.looksLeft <= 0 || state->second.quietLooks >= quietLooksToEnd)
                ports.erase(state);
        }
    }
};

Watches& watches() {
    static Watches all;
    return all;
}

void watch() {
    // Descriptors (and their sockets) read one byte at a time in the looks before, and in how
    // many of them.
    std::map<int, std::pair<ino_t, int>> suspects;
    for (std::set<quint16> ports = watches().next(); !ports.empty(); ports = watches().next()) {
        const auto threadsBefore = networkThreadReads();
        const auto socketsBefore = socketsTo(ports);
        watches().pause();
        const qint64 oneByOne = bytesReadOneByOne(threadsBefore, networkThreadReads());
        std::map<int, std::pair<ino_t, int>> seen;
        for (const auto& [fd, now] : socketsTo(ports)) {
            const auto then = socketsBefore.find(fd);
            if (then == socketsBefore.end() || then->second.inode != now.inode)
                continue;
            const auto suspect = suspects.find(fd);
            const int streak =
                suspect != suspects.end() && suspect->second.first == now.inode ? suspect->second.second : 0;
            const qint64 taken = qint64(now.taken - then->second.taken);
            // A look in which the thread did not run at all (a busy machine) leaves a suspect
            // one; a look in which its socket was read otherwise clears it.
            if (taken == 0 && oneByOne == 0) {
                if (streak > 0)
                    seen[fd] = {now.inode, streak};
                continue;
            }
            if (oneByOne == 0 || 2 * taken < oneByOne)
                continue;
            if (streak + 1 < looksToClose) {
                seen[fd] = {now.inode, streak + 1};
                continue;
            }
            struct stat status {};
            if (::fstat(fd, &status) != 0 || status.st_ino != now.inode)
                continue;
            // Reset when Qt closes it, rather than a polite end that the system would keep
            // open for a minute while the server goes on sending.
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            if (::shutdown(fd, SHUT_RDWR) == 0)
                klog("a connection was read one byte at a time without end; shut it down");
        }
        suspects = std::move(seen);
        watches().looked(ports, oneByOne == 0);
    }
}
} // namespace

namespace StuckConnection {

void closeIfStuck(quint16 port) {
    Watches& all = watches();
    const QMutexLocker lock(&all.mutex);
    if (all.ending)
        return;
    all.ports[port] = Watches::Port();
    if (!std::exchange(all.watching, true))
        all.pool.start(watch);
}

} // namespace StuckConnection

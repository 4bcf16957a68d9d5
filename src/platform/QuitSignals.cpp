/*
 * Signals cross from handler to event loop as bytes: the handler writes the signal's number into a
 * socket pair, and readPending(), woken by the notifier, emits one quitRequested() per byte. The
 * descriptors and saved dispositions are file-wide because a handler is given no object to find
 * them through.
 */
#include "platform/QuitSignals.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr std::array kSignals = {SIGTERM, SIGINT, SIGHUP};
// [0] is written by the handler, [1] read by the main loop.
int g_fds[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];

void onSignal(int signal) {
    // write() may change errno, which the interrupted code may be about to inspect.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full socket already holds a request; losing this one changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[0], &byte, 1);
    errno = saved;
}
} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent) {
    // Non-blocking at both ends: a full socket can't hang the handler, and an empty one ends the
    // loop in readPending().
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        klog("couldn't watch for quit signals: %s", qUtf8Printable(qt_error_string(errno)));
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

QuitSignals::~QuitSignals() {
    if (!m_notifier)
        return;
    // Dispositions go back before the descriptors close, so a later signal doesn't write to a
    // closed or reused one.
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void QuitSignals::readPending() {
    unsigned char byte = 0;
    while (::read(g_fds[1], &byte, 1) == 1)
        Q_EMIT quitRequested(byte);
}

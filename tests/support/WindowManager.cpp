#include "WindowManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

WindowManager::~WindowManager() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool WindowManager::start() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        m_error = QStringLiteral("no display to manage");
        return false;
    }
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // A test that crashes or is killed takes its window manager with it: the next test on the
    // display expects none.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--replace"), QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("openbox did not start: ") + m_process.errorString();
        return false;
    }
    // It names itself on the root window once it has taken the screen over, and frames a
    // window once it takes windows on: a window shown while it is still starting is never
    // framed, or shown, so the probe is shown again until it is.
    QDeadlineTimer deadline(20000);
    QWindow probe;
    probe.setGeometry(0, 0, 60, 40);
    QDeadlineTimer again;
    while (!deadline.hasExpired()) {
        if (!probe.isVisible()) {
            // One that ran before (an earlier test's) may have left its entry on the root window,
            // naming a window that is gone.
            const QString check = checkWindow();
            if (!check.isEmpty() && property({QStringLiteral("-id"), check}, QStringLiteral("_NET_WM_NAME"))
                                        .contains("Openbox")) {
                probe.show();
                again.setRemainingTime(500);
            }
        } else if (frameExtents(probe.winId())) {
            probe.destroy();
            return true;
        } else if (again.hasExpired()) {
            probe.hide();
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    m_error = QStringLiteral("openbox did not take the screen over");
    return false;
}

QString WindowManager::checkWindow() {
    static const QRegularExpression id(QStringLiteral("window id # (0x[0-9a-fA-F]+)"));
    return id.match(property({QStringLiteral("-root")}, QStringLiteral("_NET_SUPPORTING_WM_CHECK")))
        .captured(1);
}

QStringList WindowManager::allowedActions(WId window) {
    const QString value =
        property({QStringLiteral("-id"), QString::number(window)}, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QStringList actions;
    static const QRegularExpression action(QStringLiteral("_NET_WM_ACTION_(\\w+)"));
    for (auto match = action.globalMatch(value); match.hasNext();)
        actions << match.next().captured(1);
    return actions;
}

std::optional<QMargins> WindowManager::frameExtents(WId window) {
    const QString value =
        property({QStringLiteral("-id"), QString::number(window)}, QStringLiteral("_NET_FRAME_EXTENTS"));
    static const QRegularExpression extents(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const QRegularExpressionMatch match = extents.match(value);
    if (!match.hasMatch())
        return std::nullopt;
    // Left, right, top, bottom.
    return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                    match.captured(4).toInt());
}

std::optional<QPoint> WindowManager::position(WId window) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!xwininfo.waitForFinished(5000)) {
        xwininfo.kill();
        xwininfo.waitForFinished();
        return std::nullopt;
    }
    const QString info = QString::fromUtf8(xwininfo.readAllStandardOutput());
    static const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)"));
    static const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s*(-?\\d+)"));
    const QRegularExpressionMatch left = x.match(info);
    const QRegularExpressionMatch top = y.match(info);
    if (!left.hasMatch() || !top.hasMatch())
        return std::nullopt;
    return QPoint(left.captured(1).toInt(), top.captured(1).toInt());
}

QString WindowManager::property(const QStringList& target, const QString& name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), target + QStringList{name});
    if (!xprop.waitForFinished(5000)) {
        xprop.kill();
        xprop.waitForFinished();
        return {};
    }
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

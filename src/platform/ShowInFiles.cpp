/*
 * Sends one asynchronous ShowItems call and opens the parent folder instead when the bus is not
 * connected or the reply is an error. Each path ends in one report, made before show() returns for
 * a rejected URL or a missing bus, and later from the event loop once the call is sent.
 */
#include "platform/ShowInFiles.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

namespace {

ShowInFiles::Outcome openFolder(const QUrl& file) {
    // Worked out from the path alone: /home/a/b.txt gives /home/a, whether or not the file exists.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    return QDesktopServices::openUrl(folder) ? ShowInFiles::Outcome::folder : ShowInFiles::Outcome::nothing;
}

} // namespace

void ShowInFiles::show(const QUrl& file, QObject* context, std::function<void(Outcome)> done) {
    // A null owner can mean that no context was given or that it has been destroyed; guarded tells
    // these apart, so a caller without a context still hears the outcome.
    const bool guarded = context != nullptr;
    const QPointer<QObject> owner(context);
    const auto report = [guarded, owner, done](Outcome outcome) {
        if (done && (!guarded || owner))
            done(outcome);
    };
    // Only a file of this machine: the file manager must never be sent to a remote location.
    if (!file.isLocalFile() || file.toLocalFile().isEmpty()) {
        report(Outcome::nothing);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        report(openFolder(file));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // No startup id: the file manager raises its window as the desktop allows.
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    // The watcher has no parent, so its finished handler must delete it. A timeout arrives there
    // too, as an error.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [file, report](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         if (!finished->isError()) {
                             report(Outcome::fileManager);
                             return;
                         }
                         klog("no file manager showed the session: %s",
                              qUtf8Printable(finished->error().message()));
                         report(openFolder(file));
                     });
}

#include "platform/QtKeychainStore.h"

#include "platform/Log.h"
#include "platform/SecretStoreError.h"

#include <QAbstractEventDispatcher>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QStringDecoder>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace {

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// libsecret's answers arrive through GLib's main context; only Qt's GLib event loop turns
// it (it is Qt's default on Linux; QT_NO_GLIB switches it off).
bool threadRunsGlib() {
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// Starts the job and waits for its answer without holding up the thread, however long the
// keyring takes (an unlock prompt waits for the user). The job deletes itself once it has
// answered.
QCoro::Task<Outcome> runJob(QKeychain::Job* job) {
    if (!threadRunsGlib()) {
        delete job;
        Outcome unanswerable;
        unanswerable.error = QKeychain::NoBackendAvailable;
        unanswerable.errorText =
            QStringLiteral("the event loop does not run GLib, so the Secret Service cannot answer");
        co_return unanswerable;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    SharedResult<Outcome> answer;
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) mutable {
        if (answer.isDone())
            return;
        Outcome outcome{done->error(), done->errorString(), {}};
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.data = readJob->binaryData();
        answer.complete(std::move(outcome));
    });
    job->start();
    co_return co_await answer;
}

// What the Secret Service lists for a service and account, locked items included. A search
// unlocks nothing and prompts no one.
struct Search {
    bool answered = false;
    int locked = 0;
    // Why there was no answer: the D-Bus error's name and text.
    QString errorName;
    QString errorText;
};

QCoro::Task<Search> search(QString service, QString account) {
    Search found;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        found.errorName = QStringLiteral("org.freedesktop.DBus.Error.NoServer");
        co_return found;
    }
    static const bool registered = [] {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attributes QtKeychain gives its items.
    const QMap<QString, QString> attributes{{QStringLiteral("server"), service},
                                            {QStringLiteral("user"), account}};
    call << QVariant::fromValue(attributes);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    SharedResult<QDBusMessage> reply;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [reply](QDBusPendingCallWatcher* done) mutable {
                         reply.complete(done->reply());
                         done->deleteLater();
                     });
    const QDBusMessage answer = co_await reply;
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 2) {
        found.errorName = answer.errorName();
        found.errorText = answer.errorMessage();
        co_return found;
    }
    found.answered = true;
    found.locked = int(qdbus_cast<QList<QDBusObjectPath>>(answer.arguments().at(1)).size());
    co_return found;
}

// Errors of D-Bus itself that mean no Secret Service is there to ask.
bool isUnreachable(const QString& errorName) {
    static const QStringList names{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.Spawn.ServiceNotFound"),
    };
    return names.contains(errorName);
}

QKeychain::Job* readJob(const QString& service, const QString& account) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return job;
}

QKeychain::Job* writeJob(const QString& service, const QString& account, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(value);
    return job;
}

// Deletes every item of this service and account, whichever program wrote it.
QKeychain::Job* removeJob(const QString& service, const QString& account) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return job;
}

void logFailure(const char* operation, const Outcome& outcome) {
    klog("keychain: %s failed (%d): %s", operation, int(outcome.error), qUtf8Printable(outcome.errorText));
}

// Logs a removal that went wrong; a missing item is no failure.
void noteRemoval(const char* operation, const Outcome& outcome) {
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        logFailure(operation, outcome);
}

} // namespace

QtKeychainStore::Turn QtKeychainStore::takeTurn() {
    Turn turn;
    turn.previous = std::exchange(m_lastCall, turn.done);
    return turn;
}

QCoro::Task<std::optional<QString>> QtKeychainStore::read(QString service, QString account) {
    Turn turn = takeTurn();
    if (turn.previous)
        co_await *turn.previous;
    const Outcome outcome = co_await runJob(readJob(service, account));
    // An unlock prompt closed without unlocking reads as no item in libsecret: only an item
    // the keyring does not list, locked or not, is truly not there.
    std::optional<Search> found;
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::AccessDenied &&
        outcome.error != QKeychain::NoBackendAvailable)
        found = co_await search(service, account);
    turn.done.complete(true);

    switch (outcome.error) {
    case QKeychain::NoError:
        break;
    case QKeychain::AccessDenied:
        logFailure("read", outcome);
        throw SecretStoreError(SecretStoreError::Kind::locked);
    case QKeychain::NoBackendAvailable:
        logFailure("read", outcome);
        throw SecretStoreError(SecretStoreError::Kind::unavailable);
    default:
        if (found->answered && found->locked > 0) {
            klog("keychain: read: the item is there but the keyring stayed locked");
            throw SecretStoreError(SecretStoreError::Kind::locked);
        }
        if (outcome.error == QKeychain::EntryNotFound && found->answered)
            co_return std::nullopt;
        logFailure("read", outcome);
        if (!found->answered)
            klog("keychain: read: the Secret Service could not be asked (%s)",
                 qUtf8Printable(found->errorName));
        if (!found->answered && isUnreachable(found->errorName))
            throw SecretStoreError(SecretStoreError::Kind::unavailable);
        throw SecretStoreError(SecretStoreError::Kind::failed, outcome.errorText);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(outcome.data);
    if (decoder.hasError()) {
        klog("keychain: read: the item is not UTF-8 text");
        co_return std::nullopt;
    }
    co_return text;
}

QCoro::Task<bool> QtKeychainStore::write(QString service, QString account, QString value) {
    // The Secret Service hands secrets to QtKeychain as C strings: a NUL would cut the value
    // short on the way back, so such a value is refused rather than stored damaged.
    if (value.contains(QChar(u'\0'))) {
        klog("keychain: write refused: the value contains a NUL character");
        co_return false;
    }
    Turn turn = takeTurn();
    if (turn.previous)
        co_await *turn.previous;
    // The keyring replaces only an item with exactly our attributes; an item of the same
    // service and account that another program wrote (other attributes or encoding) would
    // stay beside ours, and reads could find either. Clearing every item of the service and
    // account first leaves exactly one.
    const Outcome removed = co_await runJob(removeJob(service, account));
    noteRemoval("write: clearing the old item", removed);
    const Outcome written = co_await runJob(writeJob(service, account, value));
    turn.done.complete(true);

    if (written.error != QKeychain::NoError) {
        logFailure("write", written);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> QtKeychainStore::remove(QString service, QString account) {
    Turn turn = takeTurn();
    if (turn.previous)
        co_await *turn.previous;
    const Outcome outcome = co_await runJob(removeJob(service, account));
    turn.done.complete(true);
    noteRemoval("remove", outcome);
}

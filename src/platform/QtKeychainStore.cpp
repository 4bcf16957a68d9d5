#include "platform/QtKeychainStore.h"

#include "platform/Log.h"
#include "platform/SecretStoreError.h"

#include <QAbstractEventDispatcher>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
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

// Starts the job and waits for its answer without holding up the thread; absent when the
// keyring did not answer within the timeout. The job deletes itself once it has answered.
QCoro::Task<std::optional<Outcome>> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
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
    SharedResult<std::optional<Outcome>> answer;
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) mutable {
        if (answer.isDone())
            return;
        Outcome outcome{done->error(), done->errorString(), {}};
        if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.data = readJob->binaryData();
        answer.complete(std::move(outcome));
    });
    // A job that never answers stays in QtKeychain's queue; only this wait ends.
    QTimer::singleShot(timeout, job, [answer]() mutable {
        if (!answer.isDone())
            answer.complete(std::nullopt);
    });
    job->start();
    co_return co_await answer;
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

void logNoAnswer(const char* operation, std::chrono::milliseconds timeout) {
    klog("keychain: %s: no answer from the keyring within %lld ms", operation,
         static_cast<long long>(timeout.count()));
}

void logFailure(const char* operation, const Outcome& outcome) {
    klog("keychain: %s failed (%d): %s", operation, int(outcome.error), qUtf8Printable(outcome.errorText));
}

// Logs a removal that went wrong; a missing item is no failure.
void noteRemoval(const char* operation, const std::optional<Outcome>& outcome,
                 std::chrono::milliseconds timeout) {
    if (!outcome)
        logNoAnswer(operation, timeout);
    else if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
        logFailure(operation, *outcome);
}

} // namespace

QtKeychainStore::QtKeychainStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout) {}

QtKeychainStore::Turn QtKeychainStore::takeTurn() {
    Turn turn;
    turn.previous = std::exchange(m_lastCall, turn.done);
    return turn;
}

QCoro::Task<std::optional<QString>> QtKeychainStore::read(QString service, QString account) {
    Turn turn = takeTurn();
    if (turn.previous)
        co_await *turn.previous;
    const std::optional<Outcome> outcome = co_await runJob(readJob(service, account), m_timeout);
    turn.done.complete(true);

    if (!outcome) {
        logNoAnswer("read", m_timeout);
        throw SecretStoreError(SecretStoreError::Kind::noAnswer);
    }
    if (outcome->error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome->error != QKeychain::NoError) {
        logFailure("read", *outcome);
        co_return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(outcome->data);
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
    const std::optional<Outcome> removed = co_await runJob(removeJob(service, account), m_timeout);
    noteRemoval("write: clearing the old item", removed, m_timeout);
    const std::optional<Outcome> written = co_await runJob(writeJob(service, account, value), m_timeout);
    turn.done.complete(true);

    if (!written) {
        logNoAnswer("write", m_timeout);
        co_return false;
    }
    if (written->error != QKeychain::NoError) {
        logFailure("write", *written);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> QtKeychainStore::remove(QString service, QString account) {
    Turn turn = takeTurn();
    if (turn.previous)
        co_await *turn.previous;
    const std::optional<Outcome> outcome = co_await runJob(removeJob(service, account), m_timeout);
    turn.done.complete(true);
    noteRemoval("remove", outcome, m_timeout);
}

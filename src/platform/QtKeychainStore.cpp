#include "platform/QtKeychainStore.h"

#include "platform/Log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QThread>
#include <QWaitCondition>
#include <functional>
#include <memory>
#include <qt6keychain/keychain.h>

namespace {

struct Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// One job's answer, handed from the keyring thread to the waiting caller. The caller may
// have given up by the time it arrives; the shared state keeps the late answer harmless.
class Pending {
public:
    void finish(Outcome outcome) {
        QMutexLocker lock(&m_mutex);
        if (m_outcome)
            return;
        m_outcome = std::move(outcome);
        m_ready.wakeAll();
    }

    std::optional<Outcome> wait(std::chrono::milliseconds timeout) {
        QDeadlineTimer deadline(timeout);
        QMutexLocker lock(&m_mutex);
        while (!m_outcome) {
            if (!m_ready.wait(&m_mutex, deadline))
                break;
        }
        return m_outcome;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_ready;
    std::optional<Outcome> m_outcome;
};

// The thread every keyring job runs on, made once per process. It must outlive all jobs:
// QtKeychain queues jobs through one executor that belongs to the thread of the first job,
// and libsecret delivers its answers to the GLib context of the thread that asked. A thread
// that came and went would leave the executor behind in a dead thread and stall every later
// job. It stops when the application object is destroyed.
class KeyringThread {
public:
    static KeyringThread& instance() {
        static KeyringThread thread;
        return thread;
    }

    ~KeyringThread() { stop(); }

    // An object living in the keyring thread to queue work on; null once stopped.
    QObject* context() {
        QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return nullptr;
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("keyring"));
            m_context = new QObject;
            m_context->moveToThread(m_thread);
            QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
            m_thread->start();
            if (QCoreApplication::instance())
                qAddPostRoutine([] { KeyringThread::instance().stop(); });
        }
        return m_context;
    }

    void stop() {
        QMutexLocker lock(&m_mutex);
        if (m_stopped)
            return;
        m_stopped = true;
        if (!m_thread)
            return;
        m_thread->quit();
        // A keyring that hangs must not hold up the end of the process: leave such a
        // thread to the exit rather than destroy it while it runs.
        if (m_thread->wait(QDeadlineTimer(2000)))
            delete m_thread;
        m_thread = nullptr;
        m_context = nullptr;
    }

private:
    QMutex m_mutex;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
    bool m_stopped = false;
};

// libsecret's answers arrive through GLib's main context; only Qt's GLib event loop turns
// it on the keyring thread (it is Qt's default on Linux; QT_NO_GLIB switches it off).
bool threadRunsGlib() {
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

// Runs the job that `make` creates on the keyring thread and waits for its answer; absent
// when the keyring did not answer within the timeout or cannot be asked at all.
std::optional<Outcome> runJob(std::function<QKeychain::Job*()> make, std::chrono::milliseconds timeout) {
    QObject* context = KeyringThread::instance().context();
    if (!context || QThread::currentThread() == context->thread())
        return std::nullopt;
    auto pending = std::make_shared<Pending>();
    const bool queued = QMetaObject::invokeMethod(
        context,
        [make = std::move(make), pending] {
            if (!threadRunsGlib()) {
                pending->finish({QKeychain::NoBackendAvailable,
                                 QStringLiteral("the event loop does not run GLib, so the Secret "
                                                "Service cannot answer"),
                                 {}});
                return;
            }
            QKeychain::Job* job = make();
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [pending](QKeychain::Job* done) {
                Outcome outcome{done->error(), done->errorString(), {}};
                if (auto* readJob = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                    outcome.data = readJob->binaryData();
                pending->finish(std::move(outcome));
            });
            job->start();
        },
        Qt::QueuedConnection);
    if (!queued)
        return std::nullopt;
    return pending->wait(timeout);
}

std::optional<Outcome> readJob(const QString& service, const QString& account,
                               std::chrono::milliseconds timeout) {
    return runJob(
        [service, account]() -> QKeychain::Job* {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        },
        timeout);
}

std::optional<Outcome> writeJob(const QString& service, const QString& account, const QString& value,
                                std::chrono::milliseconds timeout) {
    return runJob(
        [service, account, value]() -> QKeychain::Job* {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            job->setTextData(value);
            return job;
        },
        timeout);
}

// Deletes every item of this service and account, whichever program wrote it.
std::optional<Outcome> removeJob(const QString& service, const QString& account,
                                 std::chrono::milliseconds timeout) {
    return runJob(
        [service, account]() -> QKeychain::Job* {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        },
        timeout);
}

void logNoAnswer(const char* operation, std::chrono::milliseconds timeout) {
    klog("keychain: %s: no answer from the keyring within %lld ms", operation,
         static_cast<long long>(timeout.count()));
}

void logFailure(const char* operation, const Outcome& outcome) {
    klog("keychain: %s failed (%d): %s", operation, int(outcome.error), qUtf8Printable(outcome.errorText));
}

// Stores the value; true when the keyring accepted it.
bool store(const QString& service, const QString& account, const QString& value,
           std::chrono::milliseconds timeout) {
    const auto outcome = writeJob(service, account, value, timeout);
    if (!outcome) {
        logNoAnswer("write", timeout);
        return false;
    }
    if (outcome->error != QKeychain::NoError) {
        logFailure("write", *outcome);
        return false;
    }
    return true;
}

} // namespace

QtKeychainStore::QtKeychainStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout) {}

std::optional<QString> QtKeychainStore::read(const QString& service, const QString& account) {
    const auto outcome = readJob(service, account, m_timeout);
    if (!outcome) {
        logNoAnswer("read", m_timeout);
        return std::nullopt;
    }
    if (outcome->error == QKeychain::EntryNotFound)
        return std::nullopt;
    if (outcome->error != QKeychain::NoError) {
        logFailure("read", *outcome);
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(outcome->data);
    if (decoder.hasError()) {
        klog("keychain: read: the item is not UTF-8 text");
        return std::nullopt;
    }
    return text;
}

bool QtKeychainStore::write(const QString& service, const QString& account, const QString& value) {
    // The Secret Service hands secrets to QtKeychain as C strings: a NUL would cut the value
    // short on the way back, so such a value is refused rather than stored damaged.
    if (value.contains(QChar(u'\0'))) {
        klog("keychain: write refused: the value contains a NUL character");
        return false;
    }
    // The keyring replaces only an item with exactly our attributes; an item of the same
    // service and account that another program wrote (other attributes or encoding) would
    // stay beside ours, and reads could find either. Clearing every item of the service and
    // account first leaves exactly one.
    const auto removed = removeJob(service, account, m_timeout);
    if (!removed)
        logNoAnswer("write: clearing the old item", m_timeout);
    else if (removed->error != QKeychain::NoError && removed->error != QKeychain::EntryNotFound)
        logFailure("write: clearing the old item", *removed);
    return store(service, account, value, m_timeout);
}

void QtKeychainStore::remove(const QString& service, const QString& account) {
    const auto outcome = removeJob(service, account, m_timeout);
    if (!outcome)
        logNoAnswer("remove", m_timeout);
    else if (outcome->error != QKeychain::NoError && outcome->error != QKeychain::EntryNotFound)
        logFailure("remove", *outcome);
}

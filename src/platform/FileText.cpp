#include "platform/FileText.h"

#include "model/TextNormal.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/FileTextError.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <coroutine>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <poll.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// poppler writes its complaints about broken files to stderr; the caller hears them as an
// error instead.
void quietPoppler() {
    static std::once_flag once;
    std::call_once(once,
                   [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

QString fromPoppler(const poppler::ustring& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.data()), qsizetype(text.size()));
}

// The Latin ligatures U+FB00…U+FB06 as the letters they join.
QString withoutLigatures(QString text) {
    static const char* const letters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    for (int i = 0; i < 7; ++i)
        text.replace(QChar(0xFB00 + i), QLatin1String(letters[i]));
    return text;
}

QString pdfText(const QString& path, const FileText::Abandoned& abandoned) {
    quietPoppler();
    const QByteArray name = QFile::encodeName(path);
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(name.toStdString()));
    if (!document)
        throw FileTextError(FileTextError::Kind::damaged);
    if (document->is_locked())
        throw FileTextError(FileTextError::Kind::locked);
    if (document->pages() > FileText::maximumPages)
        throw FileTextError(FileTextError::Kind::tooManyPages);
    QStringList pages;
    qint64 length = 0;
    for (int i = 0; i < document->pages(); ++i) {
        if (abandoned && *abandoned)
            throw FileTextError(FileTextError::Kind::unreadable);
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        pages.append(fromPoppler(page->text()));
        length += pages.last().size();
        if (length > FileText::maximumBytes)
            throw FileTextError(FileTextError::Kind::tooLarge);
    }
    return pages.join(QLatin1Char('\n'));
}

QString utf8Text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileTextError(FileTextError::Kind::unreadable);
    const qint64 size = file.size();
    if (size > FileText::maximumBytes)
        throw FileTextError(FileTextError::Kind::tooLarge);
    // One byte more than allowed shows a file that grew past the limit meanwhile.
    const QByteArray bytes = file.read(FileText::maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileTextError(FileTextError::Kind::unreadable);
    if (bytes.size() > FileText::maximumBytes)
        throw FileTextError(FileTextError::Kind::tooLarge);
    // Cut short (or written to) while it was read: what was read is not the file.
    if (bytes.size() != size)
        throw FileTextError(FileTextError::Kind::changed);
    // Stateless: a sequence cut off at the end is an error too, not a character to come.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FileTextError(FileTextError::Kind::notUtf8);
    return text;
}

qsizetype longestLine(const QString& text) {
    qsizetype longest = 0;
    qsizetype current = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            current = 0;
        else
            longest = std::max(longest, ++current);
    }
    return longest;
}

// What the worker hands back: the text, or why there is none.
struct Outcome {
    QString text;
    std::optional<FileTextError::Kind> error;
};

// The text as read, made ready for the editor, or why it is not fit for it.
QString finished(const QString& raw) {
    QString text = nfc(withoutLigatures(raw).trimmed());
    if (text.isEmpty())
        throw FileTextError(FileTextError::Kind::noText);
    if (longestLine(text) > FileText::maximumLineLength)
        throw FileTextError(FileTextError::Kind::lineTooLong);
    return text;
}

// The child process that reads a PDF, as the worker that waits for it and the main thread
// that may stop it both see it. Its id is known from its start until the worker has seen
// its end (it is not reaped before, so the id names nobody else meanwhile).
class Child {
public:
    void started(pid_t pid) {
        const std::lock_guard lock(m_mutex);
        m_pid = pid;
        if (m_stopped)
            ::kill(pid, SIGKILL);
    }
    void stop() {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
    }
    // Before it is reaped.
    void over() {
        const std::lock_guard lock(m_mutex);
        m_pid = 0;
    }
    bool wasStopped() const {
        const std::lock_guard lock(m_mutex);
        return m_stopped;
    }

private:
    mutable std::mutex m_mutex;
    pid_t m_pid = 0;
    bool m_stopped = false;
};

// The memory this process has mapped, from /proc; 0 when it cannot be read.
qint64 mappedBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readLine().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// In the child: reads the PDF and writes 'T' and its raw text in UTF-8, or 'E' and why not,
// to `out`, then ends without running anything of the parent's (no exit handlers, no
// flushing of buffers that are the parent's).
[[noreturn]] void readInChild(const QString& path, int out, qint64 memoryLimit) {
#ifndef __SANITIZE_ADDRESS__
    if (memoryLimit > 0) {
        const rlimit limit{rlim_t(memoryLimit), rlim_t(memoryLimit)};
        ::setrlimit(RLIMIT_AS, &limit);
    }
#else
    Q_UNUSED(memoryLimit);
#endif
    QByteArray reply;
    try {
        reply = 'T' + pdfText(path, {}).toUtf8();
    } catch (const FileTextError& error) {
        reply = QByteArray(1, 'E') + char(error.kind());
    } catch (const std::bad_alloc&) {
        reply = QByteArray(1, 'E') + char(FileTextError::Kind::tooLarge);
    } catch (...) {
        reply = QByteArray(1, 'E') + char(FileTextError::Kind::damaged);
    }
    const char* data = reply.constData();
    qsizetype left = reply.size();
    while (left > 0) {
        const ssize_t written = ::write(out, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::_exit(0);
}

// On the worker: reads the PDF's raw text in a child process and waits for it. A child that
// is still busy well past the time limit (nobody stopped it: its reader is gone) is stopped
// here, so that none outlives its use.
QString pdfTextInChild(const QString& path, Child& child) {
    quietPoppler();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw FileTextError(FileTextError::Kind::unreadable);
    const qint64 mapped = mappedBytes();
    const qint64 memoryLimit = mapped > 0 ? mapped + FileText::maximumChildMemoryBytes : 0;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw FileTextError(FileTextError::Kind::unreadable);
    }
    if (pid == 0) {
        ::close(pipe[0]);
        readInChild(path, pipe[1], memoryLimit);
    }
    ::close(pipe[1]);
    child.started(pid);

    // The text and a little more; a child that sends more is not one of ours.
    const qsizetype longest = 4 * FileText::maximumBytes + 16;
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * FileText::timeLimitMs);
    QByteArray reply;
    char buffer[64 * 1024];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
        pollfd ready{pipe[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, int(std::max<qint64>(0, left.count())));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            child.stop();
            break;
        }
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reply.append(buffer, got);
        if (reply.size() > longest) {
            child.stop();
            break;
        }
    }
    ::close(pipe[0]);
    child.over();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (child.wasStopped())
        throw FileTextError(FileTextError::Kind::tooSlow);
    if (reply.size() == 2 && reply.at(0) == 'E')
        throw FileTextError(FileTextError::Kind(reply.at(1)));
    if (reply.isEmpty() || reply.at(0) != 'T' || reply.size() > longest) {
        // It ended without a word: out of memory, or poppler fell over.
        klog("resume: the PDF reader ended without an answer (status %d)", status);
        throw FileTextError(FileTextError::Kind::damaged);
    }
    return QString::fromUtf8(reply.constData() + 1, reply.size() - 1);
}

// Resumes the waiting coroutine once, from the event loop: when the worker is done, the read
// is called off, or the time limit has passed.
class FirstEnd {
public:
    enum class End { done, calledOff, outOfTime };

    FirstEnd(QFuture<Outcome> future, Cancellation* cancellation)
        : m_future(std::move(future))
        , m_cancellation(cancellation) {}

    bool await_ready() {
        if (m_cancellation && m_cancellation->isCancelled())
            m_end = End::calledOff;
        else if (m_future.isFinished())
            m_end = End::done;
        return m_end.has_value();
    }
    void await_suspend(std::coroutine_handle<> waiting) {
        auto* context = new QObject;
        auto* watcher = new QFutureWatcher<Outcome>(context);
        auto over = std::make_shared<bool>(false);
        auto timer = std::make_shared<Clock::TimerId>(0);
        auto resume = [this, context, over, timer, waiting](End end) {
            if (std::exchange(*over, true))
                return;
            Clock::instance().cancel(*timer);
            m_end = end;
            context->deleteLater();
            waiting.resume();
        };
        QObject::connect(
            watcher, &QFutureWatcher<Outcome>::finished, context, [resume] { resume(End::done); },
            Qt::QueuedConnection);
        if (m_cancellation)
            QObject::connect(
                m_cancellation, &Cancellation::cancelled, context, [resume] { resume(End::calledOff); },
                Qt::QueuedConnection);
        *timer =
            Clock::instance().schedule(FileText::timeLimitMs, context, [resume] { resume(End::outOfTime); });
        watcher->setFuture(m_future);
    }
    End await_resume() const { return *m_end; }

private:
    QFuture<Outcome> m_future;
    Cancellation* m_cancellation;
    std::optional<End> m_end;
};

} // namespace

bool FileText::isPdf(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

QString FileText::readNow(const QString& path, const Abandoned& abandoned) {
    if (!QFileInfo(path).isFile())
        throw FileTextError(FileTextError::Kind::unreadable);
    return finished(isPdf(path) ? pdfText(path, abandoned) : utf8Text(path));
}

QCoro::Task<QString> FileText::read(QString path, std::shared_ptr<Cancellation> cancellation) {
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    auto child = std::make_shared<Child>();
    QThreadPool::globalInstance()->start([promise, path, child] {
        Outcome outcome;
        try {
            if (!QFileInfo(path).isFile())
                throw FileTextError(FileTextError::Kind::unreadable);
            outcome.text = finished(isPdf(path) ? pdfTextInChild(path, *child) : utf8Text(path));
        } catch (const FileTextError& error) {
            outcome.error = error.kind();
        } catch (...) {
            outcome.error = FileTextError::Kind::damaged;
        }
        promise->addResult(outcome);
        promise->finish();
    });
    const FirstEnd::End end = co_await FirstEnd(future, cancellation.get());
    if (end != FirstEnd::End::done) {
        // Whatever the child is doing, it ends now; the worker sees it end and lets it go.
        child->stop();
        if (end == FirstEnd::End::calledOff)
            throw Cancellation::error();
        klog("resume: reading a file passed its time limit; stopped it");
        throw FileTextError(FileTextError::Kind::tooSlow);
    }
    const Outcome outcome = future.result();
    if (outcome.error)
        throw FileTextError(*outcome.error);
    co_return outcome.text;
}

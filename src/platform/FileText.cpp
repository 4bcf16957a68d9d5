#include "platform/FileText.h"

#include "model/TextNormal.h"
#include "platform/FileTextError.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStringDecoder>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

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

} // namespace

bool FileText::isPdf(const QString& path) {
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

QString FileText::readNow(const QString& path, const Abandoned& abandoned) {
    if (!QFileInfo(path).isFile())
        throw FileTextError(FileTextError::Kind::unreadable);
    const QString raw = isPdf(path) ? pdfText(path, abandoned) : utf8Text(path);
    QString text = nfc(withoutLigatures(raw).trimmed());
    if (text.isEmpty())
        throw FileTextError(FileTextError::Kind::noText);
    if (longestLine(text) > maximumLineLength)
        throw FileTextError(FileTextError::Kind::lineTooLong);
    return text;
}

QCoro::Task<QString> FileText::read(QString path, Abandoned abandoned) {
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path, abandoned] {
        Outcome outcome;
        try {
            outcome.text = readNow(path, abandoned);
        } catch (const FileTextError& error) {
            outcome.error = error.kind();
        } catch (...) {
            outcome.error = FileTextError::Kind::damaged;
        }
        promise->addResult(outcome);
        promise->finish();
    });
    const Outcome outcome = co_await future;
    if (outcome.error)
        throw FileTextError(*outcome.error);
    co_return outcome.text;
}

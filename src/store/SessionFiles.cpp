#include "store/SessionFiles.h"

#include "model/ValueText.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

namespace SessionFiles {

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kestrova/Sessions");
}

void makeFolder(const QString& path) {
    makePrivateFolder(path);
}

QString newFileName(const SavedSession& session) {
    return newFileName(session.id, session.startedAt);
}

QString newFileName(const QUuid& id, const QDateTime& startedAt) {
    static const QLocale posix = QLocale::c();
    return posix.toString(startedAt.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss")) + QLatin1Char('-') +
           uuidUpper(id).left(8) + QStringLiteral(".json");
}

bool isSessionFileName(const QString& name) {
    // A leading dot marks a hidden name, not an extension: ".json" alone has none.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("json");
}

namespace {

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<SavedSession> decoded(const QByteArray& bytes) {
    try {
        return SavedSession::decode(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<SavedSession> read(const QString& path) {
    const std::optional<QByteArray> bytes = fileBytes(path);
    return bytes ? decoded(*bytes) : std::nullopt;
}

std::optional<SessionSummary> readSummary(const QString& path) {
    const std::optional<QByteArray> bytes = fileBytes(path);
    return bytes ? summaryOf(*bytes) : std::nullopt;
}

std::optional<SessionSummary> summaryOf(const QByteArray& bytes) {
    const std::optional<SavedSession> session = decoded(bytes);
    if (!session)
        return std::nullopt;
    return SessionSummary::of(*session, bytes);
}

QList<Entry> readFolder(const QString& path) {
    QList<Entry> entries;
    const QDir dir(path);
    if (!dir.exists())
        return entries;
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (!isSessionFileName(name))
            continue;
        const QString file = dir.filePath(name);
        if (auto session = read(file))
            entries.append(Entry{file, std::move(*session)});
    }
    return entries;
}

QByteArray write(const SavedSession& session, const QString& path) {
    QByteArray bytes = session.encode();
    writePrivateFile(path, bytes);
    return bytes;
}

} // namespace SessionFiles

#include "store/UploadedSessions.h"

#include "model/ValueText.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "store/SessionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where earlier versions kept the list.
const QString kSettingsKey = QStringLiteral("sessions.uploadedIDs");
// Far past any real folder (some 37 bytes an id): a file larger than this is read this far.
constexpr qint64 kMaximumBytes = 32 * 1024 * 1024;

// Appends the bytes to the file in one write and flushes them to the disk; false on failure.
bool append(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    QByteArray record = bytes;
    // A line cut short by an earlier run's end must not run into the first id of this one.
    struct stat info {};
    char last = '\n';
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 &&
        last != '\n')
        record.prepend('\n');
    qsizetype written = 0;
    while (written < record.size()) {
        const ssize_t n = ::write(fd, record.constData() + written, size_t(record.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    const bool ok = written == record.size() && ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool appendIds(const QStringList& ids) {
    if (ids.isEmpty())
        return true;
    const QString path = UploadedSessions::filePath();
    try {
        makePrivateFolder(QFileInfo(path).absolutePath());
    } catch (const FileError&) {
        return false;
    }
    return append(path, ids.join(QLatin1Char('\n')).toLatin1() + '\n');
}

// Moves the settings' list into the file. When the file cannot take it, the key stays, and
// the ids it holds are returned: they still count.
QStringList takeOverSettings() {
    if (!Defaults::contains(kSettingsKey))
        return {};
    const QStringList ids = Defaults::value(kSettingsKey).toStringList();
    QStringList kept;
    for (const QString& id : ids)
        if (const std::optional<QUuid> uuid = uuidFromText(id))
            kept.append(uuidLower(*uuid));
    if (!appendIds(kept)) {
        klog("uploaded sessions: the settings' list could not be moved; kept there");
        return kept;
    }
    Defaults::remove(kSettingsKey);
    klog("uploaded sessions: moved %lld ids out of the settings", static_cast<long long>(kept.size()));
    return {};
}

} // namespace

namespace UploadedSessions {

QString filePath() {
    return QFileInfo(SessionFiles::folder()).absoluteDir().filePath(QStringLiteral("uploaded-sessions"));
}

bool add(const QStringList& ids) {
    takeOverSettings();
    if (appendIds(ids))
        return true;
    klog("uploaded sessions: could not record %lld ids", static_cast<long long>(ids.size()));
    return false;
}

QSet<QString> read() {
    const QStringList unmoved = takeOverSettings();
    QSet<QString> ids(unmoved.cbegin(), unmoved.cend());
    const QString path = filePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ids;
    const bool whole = file.size() <= kMaximumBytes;
    const QByteArray bytes = file.read(kMaximumBytes);
    file.close();
    qsizetype lines = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start) {
            ++lines;
            const QString line = QString::fromLatin1(bytes.constData() + start, end - start);
            if (const std::optional<QUuid> id = uuidFromText(line))
                ids.insert(uuidLower(*id));
        }
        start = end + 1;
    }
    // Saved again and again, sessions stand on many lines: written once each, whole.
    if (whole && unmoved.isEmpty() && lines > 2 * ids.size() + 64) {
        QStringList list(ids.cbegin(), ids.cend());
        list.sort();
        try {
            writePrivateFile(path, list.join(QLatin1Char('\n')).toLatin1() + '\n');
        } catch (const FileError&) {
            // The longer file still holds every id.
        }
    }
    return ids;
}

} // namespace UploadedSessions

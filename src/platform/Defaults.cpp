#include "platform/Defaults.h"

#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex& defaultsMutex() {
    static QMutex mutex;
    return mutex;
}

// What this run keeps when the file can't be used.
QVariantMap& memoryValues() {
    static QVariantMap values;
    return values;
}

std::function<void()>& writeFailureHandler() {
    static std::function<void()> handler;
    return handler;
}

// Makes the settings file, when it is this user's, readable by them alone.
void restrictFile(const QString& path, const struct stat& info) {
    const mode_t mode = S_IRUSR | S_IWUSR;
    if (info.st_uid != getuid() || (info.st_mode & 07777) == mode)
        return;
    if (::chmod(QFile::encodeName(path).constData(), mode) != 0)
        klog("settings: could not make the settings file private");
}

// Whether the settings file may be opened: it is missing or a regular file (through a link
// or not). Keeps the folder and the file the user's alone; create makes a missing file
// first, so the settings never write one that others can read.
bool prepareFile(const QString& path, bool create) {
    const QString folder = QFileInfo(path).path();
    if (!keepFolderPrivate(folder) && create && !QFileInfo::exists(folder)) {
        try {
            makePrivateFolder(folder);
        } catch (const FileError&) {
            return true; // the write then fails and says so
        }
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (create) {
            const int fd =
                ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (fd >= 0)
                ::close(fd);
        }
        return true;
    }
    if (!S_ISREG(info.st_mode)) {
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            klog("settings: the settings file is not a regular file; running on defaults");
        return false;
    }
    restrictFile(path, info);
    return true;
}

void noteWriteFailure() {
    static std::atomic<bool> told{false};
    if (told.exchange(true))
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [] {
                if (writeFailureHandler())
                    writeFailureHandler()();
            },
            Qt::QueuedConnection);
}

// Runs fn on the settings file, or on this run's memory when the file can't be opened.
template <typename Read> auto readSettings(Read&& fn) {
    QMutexLocker lock(&defaultsMutex());
    const QString path = Defaults::filePath();
    if (!prepareFile(path, false))
        return fn(nullptr);
    QSettings settings(path, QSettings::IniFormat);
    return fn(&settings);
}

// Stores value under key (none: removes the key). What can't be stored stays in this run's
// memory, so the program goes on as the user asked, and the user is told once.
bool writeSetting(const QString& key, const std::optional<QVariant>& value) {
    QMutexLocker lock(&defaultsMutex());
    const QString path = Defaults::filePath();
    bool stored = false;
    if (prepareFile(path, true)) {
        QSettings settings(path, QSettings::IniFormat);
        if (value)
            settings.setValue(key, *value);
        else
            settings.remove(key);
        settings.sync();
        stored = settings.status() == QSettings::NoError;
        if (!stored)
            klog("settings: a change could not be stored (status %d)", int(settings.status()));
    }
    if (stored) {
        memoryValues().remove(key);
    } else {
        // An invalid value stands for a removed key, over whatever the file holds.
        memoryValues().insert(key, value.value_or(QVariant()));
        noteWriteFailure();
    }
    return stored;
}
} // namespace

namespace Defaults {

QString filePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kestrova/Kestrova.conf"));
}

QVariant value(const QString& key, const QVariant& fallback) {
    return readSettings([&](QSettings* settings) {
        if (memoryValues().contains(key)) {
            const QVariant kept = memoryValues().value(key);
            return kept.isValid() ? kept : fallback;
        }
        return settings ? settings->value(key, fallback) : fallback;
    });
}

std::optional<QString> string(const QString& key) {
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

bool boolean(const QString& key, bool fallback) {
    const QVariant v = value(key);
    return v.isValid() ? v.toBool() : fallback;
}

bool contains(const QString& key) {
    return readSettings([&](QSettings* settings) {
        if (memoryValues().contains(key))
            return memoryValues().value(key).isValid();
        return settings && settings->contains(key);
    });
}

bool setValue(const QString& key, const QVariant& value) {
    return writeSetting(key, value);
}

bool remove(const QString& key) {
    return writeSetting(key, std::nullopt);
}

void sync() {
    readSettings([](QSettings* settings) {
        if (settings)
            settings->sync();
        return 0;
    });
}

void setWriteFailureHandler(std::function<void()> handler) {
    QMutexLocker lock(&defaultsMutex());
    writeFailureHandler() = std::move(handler);
}

} // namespace Defaults

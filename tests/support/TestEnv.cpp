#include "TestEnv.h"

#include "MemorySecretStore.h"
#include "service/Keychain.h"

#include <QDir>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {
QTemporaryDir* g_root = nullptr;
QString sub(const char* name) {
    return g_root ? g_root->filePath(QString::fromLatin1(name)) : QString();
}
// The private folders go with the application object, after the last test object: a plain
// ctest, outside scripts/test's own TMPDIR, leaves nothing behind.
void removeRoot() {
    delete g_root;
    g_root = nullptr;
}
} // namespace

namespace TestEnv {

void isolate() {
    if (g_root)
        return;
    g_root = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/kestrova-test-XXXXXX"));
    qAddPostRoutine(removeRoot);
    for (const char* name : {"home", "config", "data", "cache"})
        QDir().mkpath(sub(name));
    qputenv("HOME", sub("home").toUtf8());
    qputenv("XDG_CONFIG_HOME", sub("config").toUtf8());
    qputenv("XDG_DATA_HOME", sub("data").toUtf8());
    qputenv("XDG_CACHE_HOME", sub("cache").toUtf8());
    // Unit tests never reach the user's keyring; the keyring's own test uses it directly.
    static MemorySecretStore keyring;
    Keychain::setStore(&keyring);
}

QString home() {
    return sub("home");
}
QString configDir() {
    return sub("config");
}
QString dataDir() {
    return sub("data");
}

void reset() {
    QSettings settings(QStringLiteral("Kestrova"), QStringLiteral("Kestrova"));
    settings.clear();
    settings.sync();
    QDir data(dataDir());
    for (const QString& entry : data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFileInfo info(data.filePath(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

void useTestDisplay() {
    const QByteArray display = qgetenv("KESTROVA_TEST_DISPLAY");
    if (display.isEmpty())
        return;
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
}

bool hasTestDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !qEnvironmentVariableIsEmpty("KESTROVA_TEST_DISPLAY");
}

} // namespace TestEnv

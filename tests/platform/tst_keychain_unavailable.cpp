#include "LogRecorder.h"
#include "RunTask.h"
#include "TestEnv.h"

#include "platform/QtKeychainStore.h"
#include "platform/SecretStoreError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

// Without a reachable Secret Service the store neither hangs nor falls back to a file: reads
// say there is no keyring (not that nothing is stored), writes fail, removals stay quiet.
class TestKeychainUnavailable : public QObject {
    Q_OBJECT

    LogRecorder m_log;

private Q_SLOTS:
    void initTestCase() {
        // Before anything in this process talks to D-Bus: a session bus that is not there.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                QStringLiteral("unix:path=%1/no-such-bus").arg(TestEnv::home()).toUtf8());
    }

    void init() {
        TestEnv::reset();
        m_log.clear();
    }

    void failsWithoutAKeyring() {
        QtKeychainStore store;
        const QString service = QStringLiteral("example.kestrova.test");
        QVERIFY(
            !runTask(store.write(service, QStringLiteral("account-tokens"), QStringLiteral("secret-value"))));
        std::optional<SecretStoreError::Kind> failure;
        try {
            const std::optional<QString> read =
                runTask(store.read(service, QStringLiteral("account-tokens")));
            QVERIFY2(false, read ? "read an item" : "read as nothing stored");
        } catch (const SecretStoreError& error) {
            failure = error.kind();
        }
        QCOMPARE(failure, std::optional(SecretStoreError::Kind::unavailable));
        runTask(store.remove(service, QStringLiteral("account-tokens")));

        const QStringList lines = m_log.lines();
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("secret-value")), qPrintable(line));
        // No plain-text fallback kept the secret anywhere in the test's folders.
        for (const QString& root : {TestEnv::home(), TestEnv::configDir(), TestEnv::dataDir()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile file(it.next());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains("secret-value"), qPrintable(file.fileName()));
            }
        }
    }
};

KESTROVA_TEST_MAIN(TestKeychainUnavailable)
#include "tst_keychain_unavailable.moc"

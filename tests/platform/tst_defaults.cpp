#include "LogRecorder.h"
#include "TestEnv.h"

#include "platform/Defaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}
} // namespace

// The settings hold the wizard's draft: they stay the user's alone, a file that is not a
// regular file never blocks a start, and a change that could not be stored is said once.
class TestDefaults : public QObject {
    Q_OBJECT

    QString folder() const { return QFileInfo(Defaults::filePath()).path(); }

    void removeAll() {
        QFile::remove(Defaults::filePath());
        QDir(folder()).removeRecursively();
        QFile::remove(folder());
    }

private Q_SLOTS:
    void init() { removeAll(); }
    void cleanup() { removeAll(); }

    void newSettingsArePrivate() {
        QVERIFY(Defaults::setValue("wizard.draft", "note"));
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(Defaults::filePath()), mode_t(0600));
        QVERIFY(Defaults::setValue("wizard.draft", "another note"));
        QCOMPARE(modeOf(Defaults::filePath()), mode_t(0600));
        QCOMPARE(Defaults::value("wizard.draft").toString(), QStringLiteral("another note"));
    }

    // As an earlier version left them: readable by everyone.
    void earlierSettingsBecomePrivate() {
        QVERIFY(QDir().mkpath(folder()));
        QFile file(Defaults::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nwizard.draft=old\n");
        file.close();
        ::chmod(QFile::encodeName(folder()).constData(), 0755);
        ::chmod(QFile::encodeName(Defaults::filePath()).constData(), 0644);
        QCOMPARE(Defaults::value("wizard.draft").toString(), QStringLiteral("old"));
        QCOMPARE(modeOf(folder()), mode_t(0700));
        QCOMPARE(modeOf(Defaults::filePath()), mode_t(0600));
    }

    // A FIFO in place of the file: opening it would wait for a writer for ever.
    void fifoIsNotOpened() {
        QVERIFY(QDir().mkpath(folder()));
        const QByteArray path = QFile::encodeName(Defaults::filePath());
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        LogRecorder log;
        auto read = std::async(std::launch::async, [] {
            return Defaults::value("account.server", QStringLiteral("fallback")).toString();
        });
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the blocked reader so the test can end, then fail.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            read.wait();
            QFAIL("reading the settings blocked on a FIFO");
        }
        QCOMPARE(read.get(), QStringLiteral("fallback"));
        QVERIFY(log.contains("not a regular file"));
    }

    // Changes that can't be stored are kept for this run, logged, and reported once.
    void failedWritesAreReported() {
        // A file where the folder should be makes every write fail, also for root.
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        int told = 0;
        Defaults::setWriteFailureHandler([&told] { ++told; });
        LogRecorder log;
        QVERIFY(!Defaults::setValue("wizard.draft", "note"));
        QVERIFY(!Defaults::setValue("wizard.lastSetup", "setup"));
        QTRY_COMPARE(told, 1);
        QVERIFY(log.contains("could not be stored"));
        QCOMPARE(Defaults::value("wizard.draft").toString(), QStringLiteral("note"));
        Defaults::remove("wizard.draft");
        QVERIFY(!Defaults::contains("wizard.draft"));
        QTest::qWait(50);
        QCOMPARE(told, 1);
        Defaults::setWriteFailureHandler({});
    }
};

KESTROVA_TEST_MAIN(TestDefaults)
#include "tst_defaults.moc"

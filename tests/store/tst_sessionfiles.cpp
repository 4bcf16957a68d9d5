/*
 * Checks how session files are named, written and read back, using a real folder on disk so that
 * permissions, leftover files and system errors can be observed. Cases that store sessions call
 * makeFolder() first, since write() does not create missing folders. File names carry the local
 * start time, so initTestCase() fixes the zone before any name is built, and init() resets the
 * environment before each case.
 */
#include "TestEnv.h"

#include "platform/PrivateFiles.h"
#include "store/SessionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
const QUuid kId(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));

// Equal arguments give equal sessions, so tests call this again for the expected value instead of
// keeping a copy of what they wrote.
SavedSession session(const QUuid& id = kId,
                     QDateTime started = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC)) {
    SavedSession s;
    s.id = id;
    s.startedAt = started;
    s.endedAt = started.addSecs(600);
    s.turns = {{"Panel", "Why this team?", started.addSecs(5)}};
    return s;
}

// Gives 0 when the path cannot be examined, so a missing file fails a comparison with 0600 or
// 0700. The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600
// becomes 0600.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestSessionFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // India Standard Time: half-hour offset, no daylight saving, no time-zone database needed.
        qputenv("TZ", "IST-5:30");
        ::tzset();
    }
    void init() { TestEnv::reset(); }

    void folderIsUnderTheDataFolder() {
        QCOMPARE(SessionFiles::folder(), TestEnv::dataDir() + QStringLiteral("/Kestrova/Sessions"));
    }

    void folderIsCreatedOwnerOnly() {
        const QString folder = SessionFiles::folder();
        // Asking for the path must not create the folder; only makeFolder() does.
        QVERIFY(!QFileInfo::exists(folder));
        SessionFiles::makeFolder();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(TestEnv::dataDir() + "/Kestrova"), mode_t(0700));
        // An existing folder is no error and keeps its permissions.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::ExeGroup);
        SessionFiles::makeFolder();
        QCOMPARE(modeOf(folder), mode_t(0750));
    }

    void folderUnderAFileFails() {
        // A plain file takes the name of the parent folder, so nothing can be created below it,
        // whatever rights the test runs with.
        writeRaw(TestEnv::dataDir() + "/Kestrova", "not a folder");
        QVERIFY_THROWS_EXCEPTION(FileError, SessionFiles::makeFolder());
    }

    void newFileNames_data() {
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<QUuid>("id");
        QTest::addColumn<QString>("name");
        // 14:05:09.900 UTC plus 5:30 is 19:35:09.900; the fraction is cut off, not rounded up to
        // 10 seconds.
        QTest::newRow("local time") << QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9, 900), Qt::UTC) << kId
                                    << QStringLiteral("2025-03-01-193509-E621E1F8.json");
        // 20:00:01 UTC plus 5:30 is 01:30:01 on the next day, which moves the year as well. The id
        // is given in lower case to show that its first eight digits are written in upper case.
        QTest::newRow("next local day") << QDateTime(QDate(2025, 12, 31), QTime(20, 0, 1), Qt::UTC)
                                        << QUuid(QStringLiteral("0a1b2c3d-4e5f-4061-8293-a4b5c6d7e8f9"))
                                        << QStringLiteral("2026-01-01-013001-0A1B2C3D.json");
        QTest::newRow("before noon") << QDateTime(QDate(2025, 7, 4), QTime(0, 0, 0), Qt::UTC) << kId
                                     << QStringLiteral("2025-07-04-053000-E621E1F8.json");
    }
    void newFileNames() {
        QFETCH(QDateTime, started);
        QFETCH(QUuid, id);
        QFETCH(QString, name);
        QCOMPARE(SessionFiles::newFileName(session(id, started)), name);
    }

    void sessionFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("read");
        QTest::newRow("json") << "2025-03-01-193509-E621E1F8.json" << true;
        QTest::newRow("hidden json") << ".backup.json" << true;
        QTest::newRow("upper case") << "session.JSON" << false;
        QTest::newRow("mixed case") << "session.Json" << false;
        QTest::newRow("no extension") << "session" << false;
        QTest::newRow("json inside") << "session.json.bak" << false;
        // A name needs something before the extension; the hidden file above has ".backup" there.
        QTest::newRow("only the extension") << ".json" << false;
        QTest::newRow("trailing dot") << "session.json." << false;
    }
    void sessionFileNames() {
        QFETCH(QString, name);
        QFETCH(bool, read);
        QCOMPARE(SessionFiles::isSessionFileName(name), read);
    }

    void writesOwnerOnlyAndReplacesWhole() {
        SessionFiles::makeFolder();
        const QString path = SessionFiles::folder() + "/" + SessionFiles::newFileName(session());
        SessionFiles::write(session(), path);
        QCOMPARE(modeOf(path), mode_t(0600));
        QVERIFY(SessionFiles::read(path) == session());

        // A file made readable by others is replaced by an owner-only one.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        SavedSession longer = session();
        longer.turns.append({"You", "Because of the product.", longer.startedAt.addSecs(9)});
        SessionFiles::write(longer, path);
        QCOMPARE(modeOf(path), mode_t(0600));
        QVERIFY(SessionFiles::read(path) == longer);
        // No temporary files are left behind.
        QCOMPARE(QDir(SessionFiles::folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void failedWriteKeepsTheOldFile() {
        SessionFiles::makeFolder();
        const QString path = SessionFiles::folder() + "/kept.json";
        SessionFiles::write(session(), path);
        const QByteArray before = contentOf(path);

        // A file-size limit makes the write of the replacement fail halfway, also for root.
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit returns EFBIG instead of ending the
        // process.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit tiny = saved;
        // The session's JSON is longer than 64 bytes, so the write has to fail. Only the soft
        // limit is lowered, as a process may raise that again without special rights.
        tiny.rlim_cur = 64;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
        // The outcome is kept here and checked only after the limit is restored: a failing check
        // leaves the function at once and would keep the tiny limit for the cases that follow.
        std::optional<QString> failure;
        try {
            // The new id makes this content differ from the stored one, so even a partial
            // replacement would show in the comparison with the old bytes.
            SessionFiles::write(session(QUuid::createUuid()), path);
        } catch (const FileError& e) {
            failure = e.description();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(failure);
        // The system's reason, not Qt's "Unknown error" after a write that stopped short.
        QVERIFY2(failure->endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(*failure));
        QCOMPARE(contentOf(path), before);
        QCOMPARE(QDir(SessionFiles::folder()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        // A missing parent folder is an error too; write() does not create it.
        QVERIFY_THROWS_EXCEPTION(FileError,
                                 SessionFiles::write(session(), SessionFiles::folder() + "/no/such.json"));
    }

    void readerSkipsWhatItCannotReadAndChangesNothing() {
        SessionFiles::makeFolder();
        const QDir folder(SessionFiles::folder());
        const QUuid second = QUuid(QStringLiteral("11111111-2222-4333-8444-555555555555"));
        SessionFiles::write(session(), folder.filePath("b.json"));
        SessionFiles::write(session(second), folder.filePath(".hidden.json"));
        SessionFiles::write(session(), folder.filePath("upper.JSON"));
        SessionFiles::write(session(), folder.filePath("noextension"));
        // Half a second is added to the start time, which makes the file unreadable as a session.
        // This relies on encode() writing whole seconds followed by Z: otherwise nothing would be
        // replaced and three entries would be read below.
        const QByteArray fraction = QByteArray(session().encode()).replace("14:05:09Z", "14:05:09.5Z");
        writeRaw(folder.filePath("fraction.json"), fraction);
        const QByteArray broken("{\"id\": \"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\", \"turns\": [");
        writeRaw(folder.filePath("broken.json"), broken);
        QDir(folder).mkdir("sub.json");
        QDir(folder).mkdir("nested");
        SessionFiles::write(session(), folder.filePath("nested/deep.json"));

        const QList<SessionFiles::Entry> entries = SessionFiles::readFolder();
        // Two of the eight names in the folder qualify. The others have the wrong extension or
        // none, hold content that cannot be read, or are folders, which are not searched. The
        // hidden file comes first although it was written second.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).path, folder.filePath(".hidden.json"));
        QCOMPARE(entries.at(0).session.id, second);
        QCOMPARE(entries.at(1).path, folder.filePath("b.json"));
        QVERIFY(entries.at(1).session == session());

        QCOMPARE(contentOf(folder.filePath("fraction.json")), fraction);
        QCOMPARE(contentOf(folder.filePath("broken.json")), broken);
        // A missing file gives no session rather than an exception, unlike a failed write.
        QVERIFY(!SessionFiles::read(folder.filePath("missing.json")));
    }

    void missingFolderReadsAsEmpty() {
        QVERIFY(SessionFiles::readFolder().isEmpty());
        QVERIFY(!QFileInfo::exists(SessionFiles::folder()));
    }
};

KESTROVA_TEST_MAIN(TestSessionFiles)
#include "tst_sessionfiles.moc"

/*
 * Builds saved sessions with predictable ids and times, and writes, reads and lists files in the
 * sessions folder. The file helpers work on the folder directly, past the shared store;
 * reloadStore() is the step that makes the store read the folder again.
 */
#include "SessionSamples.h"

#include "store/SessionFiles.h"
#include "store/SessionStore.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace SessionSamples {

QDateTime at(double seconds) {
    // The cast cuts off fractions, so the added 0.5 rounds to the nearest millisecond: 0.0006 s
    // becomes 1.1 and then 1, not 0.
    return QDateTime(QDate(2025, 3, 1), QTime(14, 0), Qt::UTC).addMSecs(qint64(seconds * 1000.0 + 0.5));
}

QUuid id(int n) {
    // The number is padded with zeros to the twelve digits of a UUID's last group, so id(7) ends
    // in 000000000007.
    return QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-%1").arg(n, 12, 10, QLatin1Char('0')));
}

SavedSession session(int n, std::optional<QString> account, int hour) {
    SavedSession s;
    s.id = id(n);
    // With hour 2 the session runs from 16:00 to 16:10 UTC.
    s.startedAt = at(hour * 3600.0);
    s.endedAt = s.startedAt.addSecs(600);
    SavedSession::Turn question;
    question.speaker = QStringLiteral("Panel");
    question.text = QStringLiteral("Why do you want to join this team?");
    question.at = s.startedAt.addSecs(5);
    SavedSession::Turn answer;
    answer.speaker = QStringLiteral("You");
    answer.text = QStringLiteral("Because the work on build tools matches what I did before.");
    answer.at = s.startedAt.addSecs(9);
    s.turns << question << answer;
    s.account = std::move(account);
    return s;
}

QString writeFile(const QString& name, const SavedSession& session) {
    SessionFiles::makeFolder();
    const QString path = QDir(SessionFiles::folder()).filePath(name);
    SessionFiles::write(session, path);
    return path;
}

// The bytes skip the session encoding, so a test can place content that does not decode. A file
// already there is replaced.
QString writeRaw(const QString& name, const QByteArray& bytes) {
    SessionFiles::makeFolder();
    const QString path = QDir(SessionFiles::folder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

std::optional<SavedSession> readFile(const QString& name) {
    return SessionFiles::read(QDir(SessionFiles::folder()).filePath(name));
}

QStringList fileNames() {
    // Hidden and system entries and subfolders count too, so a stray leftover shows up in the
    // list.
    return QDir(SessionFiles::folder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void reloadStore() {
    SessionStore& store = SessionStore::shared();
    store.reload();
    // The wait keeps the event loop running, so results posted to the main thread can arrive;
    // after 60 s the test is marked as failed.
    if (!QTest::qWaitFor([&store] { return !store.isReloading(); }, 60000))
        QTest::qFail("the store did not take in its folder in time", __FILE__, __LINE__);
}

} // namespace SessionSamples

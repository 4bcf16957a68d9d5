#include "FakeClock.h"
#include "TestEnv.h"

#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int openDescriptors() {
    return int(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
} // namespace

// One program per user: the first start listens, a later one hands its arguments over.
class TestSingleInstance : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    QString path() const { return folder->filePath("kestrova.socket"); }

private Q_SLOTS:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }
    void cleanup() { folder.reset(); }

    // A second start in another process reaches the first with its arguments and ends.
    void secondStartHandsItsArgumentsOver() {
        SingleInstance first(path());
        QCOMPARE(first.claim({"kestrova"}), SingleInstance::Claim::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);

        const QString link = "kestrova://mock?role=3f2b8c1e-9a4d-4e7b-8c2a-1d5e6f708192";
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(),
                     {"--second", path(), link, QString::fromUtf8("näive &")});
        QTRY_COMPARE(received.count(), 1);
        QTRY_COMPARE(second.state(), QProcess::NotRunning);
        QCOMPARE(second.exitCode(), 0);
        const QStringList arguments = received.first().first().toStringList();
        QCOMPARE(arguments.mid(1), QStringList({"--second", path(), link, QString::fromUtf8("näive &")}));
    }

    // The socket is the user's alone.
    void socketIsPrivate() {
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0077, 0u);
    }

    // A socket left by a program that crashed is taken over.
    void staleSocketIsRemoved() {
        {
            QFile stale(path());
            QVERIFY(stale.open(QIODevice::WriteOnly));
        }
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        SingleInstance second(path());
        QCOMPARE(second.claim({"kestrova", "again"}), SingleInstance::Claim::handedOver);
    }

    void oversizedOrBrokenHandOversAreDropped_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("too long") << QByteArray::fromHex("7fffffff") + QByteArray(16, 'x');
        QTest::newRow("unterminated") << QByteArray::fromHex("00000003") + QByteArray("abc");
    }
    void oversizedOrBrokenHandOversAreDropped() {
        QFETCH(QByteArray, message);
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        QLocalSocket socket;
        socket.connectToServer(path());
        QVERIFY(socket.waitForConnected(1000));
        socket.write(message);
        QVERIFY(socket.waitForBytesWritten(1000));
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(received.count(), 0);
        // It still answers the next start.
        SingleInstance second(path());
        QCOMPARE(second.claim({"kestrova"}), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received.count(), 1);
    }

    // A link longer than a hand-over may be is not sent to be dropped unseen: the start says so.
    void tooLongArgumentsAreNotHandedOver() {
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        SingleInstance second(path());
        const QString link = "kestrova://mock?role=" + QString(SingleInstance::maximumMessageBytes, 'a');
        QCOMPARE(second.claim({"kestrova", link}), SingleInstance::Claim::tooLong);
        QTest::qWait(50);
        QCOMPARE(received.count(), 0);
    }

    // Where no socket can be had, the program can't tell whether another runs: it does not
    // run as a second.
    void withoutAFolderIsRefused() {
        SingleInstance nowhere(folder->filePath("missing/kestrova.socket"));
        QCOMPARE(nowhere.claim({}), SingleInstance::Claim::refused);
    }

    // A folder in the way of the first path: the second path holds the one instance.
    void folderAtTheSocketPathFallsBack() {
        QVERIFY(QDir().mkpath(path()));
        const QStringList paths{path(), folder->filePath("own/kestrova.socket")};
        QVERIFY(QDir().mkpath(folder->filePath("own")));
        ::chmod(QFile::encodeName(folder->filePath("own")).constData(), 0700);
        SingleInstance first(paths);
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QCOMPARE(first.listeningPaths(), QStringList{paths.at(1)});
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        SingleInstance second(paths);
        QCOMPARE(second.claim({"kestrova"}), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received.count(), 1);
    }

    // A folder another user holds (a /tmp/runtime-<user> made first by them) is never used;
    // one of the user's that others may enter is made private first.
    void foldersNotTheUsersAloneAreNotUsed() {
        const QString shared = folder->filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        ::chmod(QFile::encodeName(shared).constData(), 0755);
        SingleInstance mine(QDir(shared).filePath("kestrova.socket"));
        QCOMPARE(mine.claim({}), SingleInstance::Claim::primary);
        struct stat info {};
        QCOMPARE(stat(QFile::encodeName(shared).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);

        if (getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QString theirs = folder->filePath("theirs");
        QVERIFY(QDir().mkpath(theirs));
        QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        SingleInstance other(QDir(theirs).filePath("kestrova.socket"));
        QCOMPARE(other.claim({}), SingleInstance::Claim::refused);
        QVERIFY(!QFileInfo::exists(QDir(theirs).filePath("kestrova.socket")));
    }

    // Connections held open without a word use a few descriptors at most, are closed after a
    // while, and the next start still gets through.
    void heldConnectionsAreBounded() {
        FakeClock clock;
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        const int before = openDescriptors();
        constexpr int held = 40;
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < held; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(path());
            QVERIFY(clients.back()->waitForConnected(1000));
            QCoreApplication::processEvents();
        }
        QTest::qWait(100);
        // Each client holds one descriptor of its own; what is left is the program's: those
        // read, and the few Qt accepted before it stopped, however many wait.
        QVERIFY2(openDescriptors() - before - held <= SingleInstance::maximumConnections + 4,
                 qPrintable(QString::number(openDescriptors() - before - held)));
        for (int round = 0; round <= held / SingleInstance::maximumConnections; ++round) {
            clock.advance(SingleInstance::handOverTimeoutMs);
            QTest::qWait(20);
        }
        SingleInstance second(path());
        QCOMPARE(second.claim({"kestrova", "later"}), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received.count(), 1);
    }

    // Qt closes the server, and removes its socket, when an accept fails; it listens again.
    void stoppedServerListensAgain() {
        FakeClock clock;
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QLocalServer* server = first.findChild<QLocalServer*>();
        QVERIFY(server);
        server->close();
        QVERIFY(!QFileInfo::exists(path()));
        clock.advance(SingleInstance::listenCheckMs);
        QVERIFY(QFileInfo::exists(path()));
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        SingleInstance second(path());
        QCOMPARE(second.claim({"kestrova"}), SingleInstance::Claim::handedOver);
        QTRY_COMPARE(received.count(), 1);
    }
};

// Started again as "--second PATH …": the later start of the first test.
int main(int argc, char** argv) {
    if (argc > 2 && QByteArray(argv[1]) == "--second") {
        QCoreApplication app(argc, argv);
        SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        return instance.claim(app.arguments()) == SingleInstance::Claim::handedOver ? 0 : 1;
    }
    TestEnv::isolate();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"

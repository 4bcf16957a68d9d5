#include "TestEnv.h"

#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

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

    void withoutAFolderRunsAlone() {
        SingleInstance nowhere(folder->filePath("missing/kestrova.socket"));
        QCOMPARE(nowhere.claim({}), SingleInstance::Claim::alone);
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

#include "FakeClock.h"
#include "LogRecorder.h"
#include "TestEnv.h"

#include "platform/SingleInstance.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <QDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
int openDescriptors() {
    return int(
        QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// Starts `count` programs that claim the path at the same moment, each with an argument of
// its own ("start-N"), and returns what each printed: "handedOver", "refused", or "primary"
// and then "received start-M" (the other's argument) or "received " when nothing came.
QList<QStringList> race(const QString& path, int count) {
    const qint64 moment = QDateTime::currentMSecsSinceEpoch() + 400;
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < count; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->start(QCoreApplication::applicationFilePath(),
                             {"--race", path, QString::number(moment), QStringLiteral("start-%1").arg(i)});
    }
    QList<QStringList> printed;
    for (auto& start : starts) {
        if (!start->waitForFinished(10000))
            qFatal("a racing start did not end");
        printed << QString::fromUtf8(start->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    return printed;
}

// Checks that of the racing starts exactly one became the instance and received the
// other's arguments.
bool oneInstanceTookTheOthersArguments(const QList<QStringList>& printed, QString& why) {
    why = QDebug::toString(printed);
    if (printed.size() != 2)
        return false;
    const int primary = printed.at(0).value(0) == "primary" ? 0 : 1;
    const int other = 1 - primary;
    return printed.at(primary).value(0) == "primary" && printed.at(other) == QStringList{"handedOver"} &&
           printed.at(primary).value(1) == QStringLiteral("received start-%1").arg(other);
}

// A program of another user (uid 65534) listening on a socket in a folder of theirs. It
// counts the bytes that connections bring it.
class ForeignListener {
public:
    explicit ForeignListener(const QString& folder)
        : m_socketPath(QDir(folder).filePath("kestrova.socket")) {
        QDir().mkpath(folder);
        const QByteArray folderName = QFile::encodeName(folder);
        ::chown(folderName.constData(), 65534, 65534);
        ::chmod(folderName.constData(), 0700);
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_bytes) != 0)
            qFatal("no pipe");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(m_socketPath);
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only system calls from here on.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(1);
            const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                ::listen(listening, 8) != 0)
                ::_exit(2);
            char one = 'r';
            (void)!::write(ready[1], &one, 1);
            for (;;) {
                const int connection = ::accept(listening, nullptr, nullptr);
                char buffer[4096];
                for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof(buffer))) > 0;)
                    (void)!::write(m_bytes[1], buffer, size_t(n));
                ::close(connection);
            }
        }
        char one = 0;
        pollfd wait{ready[0], POLLIN, 0};
        m_listening = ::poll(&wait, 1, 5000) == 1 && ::read(ready[0], &one, 1) == 1 && one == 'r';
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(m_bytes[1]);
    }
    ~ForeignListener() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_bytes[0]);
    }
    bool isListening() const { return m_listening; }
    QString socketPath() const { return m_socketPath; }
    // Bytes that reached it so far.
    qint64 bytesReceived() {
        char buffer[4096];
        pollfd readable{m_bytes[0], POLLIN, 0};
        while (::poll(&readable, 1, 50) == 1 && (readable.revents & POLLIN)) {
            const ssize_t n = ::read(m_bytes[0], buffer, sizeof(buffer));
            if (n <= 0)
                break;
            m_received += n;
        }
        return m_received;
    }

private:
    QString m_socketPath;
    pid_t m_pid = -1;
    int m_bytes[2] = {-1, -1};
    bool m_listening = false;
    qint64 m_received = 0;
};

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
    return address;
}

// Connections to a socket that never send a word, as another process of the user could hold
// them: fill() connects until the system's queue of the socket is full, up to a bound.
class HeldConnections {
public:
    HeldConnections(QString path, int bound)
        : m_address(addressOf(path))
        , m_bound(bound) {}
    ~HeldConnections() {
        for (int descriptor : m_held)
            ::close(descriptor);
    }
    // Connects until one is sent back because the queue is full; true when it was.
    bool fill() {
        while (int(m_held.size()) < m_bound) {
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&m_address), sizeof(m_address)) ==
                0) {
                m_held.push_back(descriptor);
                continue;
            }
            const int error = errno;
            ::close(descriptor);
            return error == EAGAIN;
        }
        return false;
    }
    int count() const { return int(m_held.size()); }

private:
    sockaddr_un m_address;
    int m_bound;
    std::vector<int> m_held;
};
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

    // Connections held open without a word keep the system's queue of the socket full, and
    // the program's clock never closes them here: a later start still gets its arguments in,
    // while more connections keep coming.
    void aLaterStartGetsThroughAFullQueue() {
        FakeClock clock;
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        QSignalSpy received(&first, &SingleInstance::argumentsReceived);
        HeldConnections held(path(), 600);
        QVERIFY(held.fill());
        QProcess second;
        second.start(QCoreApplication::applicationFilePath(), {"--second", path(), "kestrova://mock"});
        QVERIFY(second.waitForStarted());
        QDeadlineTimer giveUp(60000);
        while (second.state() != QProcess::NotRunning && !giveUp.hasExpired()) {
            held.fill();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QCOMPARE(second.state(), QProcess::NotRunning);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toStringList().last(), QStringLiteral("kestrova://mock"));
        qInfo("%d connections held", held.count());
    }

    // A program holds the claim but takes no hand-over (it is stuck, or nothing listens): the
    // start says so, rather than that the folders are wrong.
    void aRunningProgramThatDoesNotAnswerIsToldApart_data() {
        QTest::addColumn<bool>("listening");
        QTest::newRow("its queue is full") << true;
        QTest::newRow("nothing listens") << false;
    }
    void aRunningProgramThatDoesNotAnswerIsToldApart() {
        QFETCH(bool, listening);
        const int lock =
            ::open(QFile::encodeName(path() + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        const int stuck = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        std::optional<HeldConnections> held;
        if (listening) {
            const sockaddr_un address = addressOf(path());
            QCOMPARE(::bind(stuck, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
            QCOMPARE(::listen(stuck, 1), 0);
            held.emplace(path(), 100);
            QVERIFY(held->fill());
        }
        SingleInstance later(path());
        QCOMPARE(later.claim({"kestrova", "kestrova://mock"}), SingleInstance::Claim::unanswered);
        QVERIFY(later.listeningPaths().isEmpty());
        held.reset();
        ::close(stuck);
        ::close(lock);
        // Let go of, the claim is the next start's.
        SingleInstance next(path());
        QCOMPARE(next.claim({"kestrova"}), SingleInstance::Claim::primary);
    }

    // Two starts in the same millisecond: exactly one is the instance, and the other hands its
    // arguments to it.
    void startsAtTheSameMomentMakeOneInstance() {
        for (int round = 0; round < 30; ++round) {
            QString why;
            QVERIFY2(oneInstanceTookTheOthersArguments(race(path(), 2), why),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(why)));
        }
    }

    // A link to another user's socket, or their socket moved here and given to this user, at
    // the path: no start hands its arguments (a link may carry a sign-in code) to them. The
    // start that holds the claim replaces it and the other hands over to that one.
    void argumentsNeverGoToAnotherUsersSocket_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to their socket") << true;
        QTest::newRow("their socket, given to this user") << false;
    }
    void argumentsNeverGoToAnotherUsersSocket() {
        QFETCH(bool, link);
        if (getuid() != 0)
            QSKIP("a socket of another user needs root");
        // Their folder, somewhere they can reach (the test's own folders are root's alone).
        QTemporaryDir outside(QStringLiteral("/tmp/kestrova-foreign-XXXXXX"));
        QVERIFY(outside.isValid());
        QCOMPARE(::chmod(QFile::encodeName(outside.path()).constData(), 0711), 0);
        for (int round = 0; round < 5; ++round) {
            ForeignListener theirs(outside.filePath(QStringLiteral("theirs-%1").arg(round)));
            QVERIFY(theirs.isListening());
            const QByteArray at = QFile::encodeName(path());
            const QByteArray socket = QFile::encodeName(theirs.socketPath());
            if (link) {
                QCOMPARE(::symlink(socket.constData(), at.constData()), 0);
            } else {
                QCOMPARE(::chown(socket.constData(), getuid(), getgid()), 0);
                QCOMPARE(::rename(socket.constData(), at.constData()), 0);
            }
            QString why;
            QVERIFY2(oneInstanceTookTheOthersArguments(race(path(), 2), why),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(why)));
            QCOMPARE(theirs.bytesReceived(), 0);
        }
    }

    // A later start that gives up while it waits for its turn is logged as what it is, not as
    // another user.
    void aHandOverGivenUpWhileWaitingIsNotTakenForAnotherUser() {
        FakeClock clock;
        LogRecorder log;
        SingleInstance first(path());
        QCOMPARE(first.claim({}), SingleInstance::Claim::primary);
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < SingleInstance::maximumConnections; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            held.back()->connectToServer(path());
            QVERIFY(held.back()->waitForConnected(1000));
        }
        QTest::qWait(50);
        {
            QLocalSocket late;
            late.connectToServer(path());
            QVERIFY(late.waitForConnected(1000));
            QTest::qWait(50);
        }
        QTest::qWait(50);
        clock.advance(SingleInstance::handOverTimeoutMs);
        QTRY_VERIFY(log.contains("closed its connection before its hand-over was read"));
        QVERIFY2(!log.contains("another user"), qPrintable(log.lines().join('\n')));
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
    // "--race PATH MOMENT ARGUMENT": a start of the race test, which claims at MOMENT (ms
    // since the epoch) and prints how it went.
    if (argc > 4 && QByteArray(argv[1]) == "--race") {
        QCoreApplication app(argc, argv);
        const qint64 moment = QByteArray(argv[3]).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < moment)
            QThread::usleep(50);
        SingleInstance instance(QString::fromLocal8Bit(argv[2]));
        const SingleInstance::Claim claim = instance.claim({"kestrova", QString::fromLocal8Bit(argv[4])});
        QTextStream out(stdout);
        if (claim != SingleInstance::Claim::primary) {
            out << (claim == SingleInstance::Claim::handedOver ? "handedOver" : "refused") << Qt::endl;
            return 0;
        }
        out << "primary" << Qt::endl;
        QString received;
        QObject::connect(&instance, &SingleInstance::argumentsReceived, &app,
                         [&](const QStringList& arguments) {
                             received = arguments.value(1);
                             app.quit();
                         });
        QTimer::singleShot(3000, &app, &QCoreApplication::quit);
        app.exec();
        out << "received " << received << Qt::endl;
        return 0;
    }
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

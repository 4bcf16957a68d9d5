/*
 * Runs the microphone and call-audio captures against a private PulseAudio server that a test
 * starts for itself, and checks what they deliver, how they stop and how they follow a change of
 * device. A capture calls back off the main thread, so buffers and stop reports are gathered in
 * Received and Stopped under a mutex while the test thread polls them with QTRY macros. A start is
 * a task: settling it yields the exception it ended with, or null, and describeFailure or
 * wasStopped turns that into something to compare. Callbacks are set before the start, because
 * buffers may arrive as soon as it succeeds. The choice of a microphone source is tested
 * separately on hand-made source lists, without a server.
 */
#include "LogRecorder.h"
#include "PulseTestServer.h"
#include "TestAudio.h"
#include "TestEnv.h"

#include "audio/AudioLevel.h"
#include "audio/CaptureError.h"
#include "audio/MicCapture.h"
#include "audio/SystemAudioCapture.h"
#include "platform/PulseError.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

namespace {

// What a capture delivered, collected on its thread.
struct Received {
    // Mutable, so that the const readers can lock it. It is not recursive: a test that holds it to
    // read the fields directly must not call count(), frameCount() or loudest() meanwhile.
    mutable QMutex mutex;
    int buffers = 0;
    quint64 frames = 0;
    float maxLevel = 0;
    // The sets hold distinct values, which lets a test make a claim about the whole recording: one
    // buffer of 1024 frames among many of 2048 would leave {1024, 2048} instead of {2048}.
    QSet<quint32> frameLengths;
    QSet<int> channelCounts;
    QSet<double> rates;
    bool onMainThread = false;

    void add(const AudioBuffer& buffer) {
        // Measured before locking, so the test thread is not kept waiting while the samples are
        // read.
        const float level = audioLevel(buffer);
        QMutexLocker lock(&mutex);
        ++buffers;
        frames += buffer.frameLength;
        maxLevel = std::max(maxLevel, level);
        frameLengths << buffer.frameLength;
        channelCounts << buffer.channelCount();
        rates << buffer.sampleRate;
        // Sticks once set, so a single buffer delivered on the main thread is enough to fail a
        // test.
        onMainThread = onMainThread || QThread::currentThread() == qApp->thread();
    }
    int count() const {
        QMutexLocker lock(&mutex);
        return buffers;
    }
    quint64 frameCount() const {
        QMutexLocker lock(&mutex);
        return frames;
    }
    float loudest() const {
        QMutexLocker lock(&mutex);
        return maxLevel;
    }
};

// What a capture's onStop reported.
struct Stopped {
    QMutex mutex;
    int calls = 0;
    QString text;
    bool onMainThread = false;
    // Text and thread are those of the latest call, so they describe the stop for certain only
    // once count() is known to be 1.
    void add(const QString& error) {
        QMutexLocker lock(&mutex);
        ++calls;
        text = error;
        onMainThread = QThread::currentThread() == qApp->thread();
    }
    int count() {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

// Channels and rate are the same for the sources built here, so rows of the table differ just in
// name, driver, master and monitor flag.
PulseClient::SourceInfo source(const QString& name, const QString& driver, const QString& master = {},
                               bool monitor = false) {
    PulseClient::SourceInfo info;
    info.name = name;
    info.driver = driver;
    info.masterDevice = master;
    info.isMonitor = monitor;
    info.channels = 2;
    info.sampleRate = 48000;
    return info;
}

// The description of what a start threw; empty when it succeeded.
QString describeFailure(std::exception_ptr failure) {
    // A null exception_ptr gives an empty string, so comparing with QString() asserts success and
    // prints the error's text when it fails.
    return failure ? describe(failure) : QString();
}

// True just for a CaptureError of kind stopped. Success (null) and other exceptions give false, so
// a start that failed for another reason is not mistaken for one that was ended on purpose.
bool wasStopped(std::exception_ptr failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CaptureError& e) {
        return e.kind() == CaptureError::Kind::stopped;
    } catch (...) {
    }
    return false;
}

// This process's recording streams on the server (the virtual microphone has one of its own).
int sourceOutputs(const PulseTestServer& server) {
    // Returns -1 when pactl fails. That equals no count a test waits for, so a QTRY_COMPARE keeps
    // asking until its timeout instead of passing.
    QByteArray output;
    if (!server.pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &output))
        return -1;
    // The closing quote is part of the pattern: without it process 123 would also match the
    // streams of process 1234.
    const QByteArray mine =
        "application.process.id = \"" + QByteArray::number(QCoreApplication::applicationPid()) + '"';
    return int(output.count(mine));
}

} // namespace

class TestCaptures : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Stays empty when the test services are missing; the tests that play it begin by requiring
    // those services.
    QString m_speech;
    LogRecorder m_log;

    // A private server like the run's, so that tests which empty or kill it, or count its
    // streams, disturb nobody else.
    std::unique_ptr<PulseTestServer> startServer(QStringList modules = PulseTestServer::callAndMicrophone()) {
        auto server = std::make_unique<PulseTestServer>(modules);
        // Failure is reported as null rather than with QVERIFY, whose plain return does not fit a
        // function with a result. Callers therefore test the pointer first, as in server &&
        // server->useCallAndMicrophone().
        if (!server->start()) {
            qWarning("%s", qUtf8Printable(server->errorString()));
            return nullptr;
        }
        server->use();
        return server;
    }

private Q_SLOTS:
    // Runs once, before the tests. Missing services are no failure here, because chooseSource
    // needs none; a failed check in this function would keep it from running too.
    void initTestCase() {
        if (TestAudio::servicesAvailable()) {
            m_speech = TestAudio::makeSpeech(m_dir.path(), QStringLiteral("speech"),
                                             QStringLiteral("Tell me about a project you are proud of."));
            QVERIFY2(!m_speech.isEmpty(), "flite and sox make the test speech");
        }
    }

    // Runs before each test and each data row. Clearing the log matters because tests look for
    // lines anywhere in it, and one left by an earlier row would satisfy them.
    void init() {
        TestEnv::reset();
        m_log.clear();
    }

    void chooseSource_data() {
        QTest::addColumn<QList<PulseClient::SourceInfo>>("sources");
        QTest::addColumn<QString>("defaultSource");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("echoCancelling");

        const auto mic = source(QStringLiteral("mic"), QStringLiteral("module-alsa-card.c"));
        const auto otherMic = source(QStringLiteral("usb"), QStringLiteral("module-alsa-card.c"));
        const auto monitor =
            source(QStringLiteral("speakers.monitor"), QStringLiteral("module-alsa-card.c"), {}, true);
        const auto canceller =
            source(QStringLiteral("ec"), QStringLiteral("module-echo-cancel.c"), QStringLiteral("mic"));
        const auto cancellerOfOther =
            source(QStringLiteral("ec-usb"), QStringLiteral("module-echo-cancel.c"), QStringLiteral("usb"));
        // Shares its driver with a real canceller but is a monitor, so the driver alone must not
        // decide what counts as echo cancelling.
        const auto cancellerSinkMonitor =
            source(QStringLiteral("ec_sink.monitor"), QStringLiteral("module-echo-cancel.c"), {}, true);
        // Its driver and empty master give no hint of cancelling; only its name does.
        const auto pipewireCanceller =
            source(QStringLiteral("echo-cancel-source"), QStringLiteral("PipeWire"));

        QTest::newRow("plain microphone") << QList{monitor, mic} << "mic"
                                          << "mic" << false;
        // The canceller of the other microphone stands first in the list, so taking the first
        // canceller found would give ec-usb and fail.
        QTest::newRow("canceller over the default") << QList{mic, cancellerOfOther, canceller} << "mic"
                                                    << "ec" << true;
        QTest::newRow("default is a canceller") << QList{mic, canceller} << "ec"
                                                << "ec" << true;
        QTest::newRow("canceller over another microphone") << QList{mic, otherMic, cancellerOfOther} << "mic"
                                                           << "mic" << false;
        QTest::newRow("monitor of a canceller's sink") << QList{mic, cancellerSinkMonitor} << "mic"
                                                       << "mic" << false;
        QTest::newRow("canceller that names no master") << QList{mic, pipewireCanceller} << "mic"
                                                        << "echo-cancel-source" << true;
        // The default is a monitor here, which carries what an output plays and is no microphone,
        // so nothing may be chosen.
        QTest::newRow("only the monitor of an output") << QList{monitor} << "speakers.monitor"
                                                       << "" << false;
        // An empty or vanished default gives no source even though a usable microphone is listed:
        // the choice must not fall back to another one by itself.
        QTest::newRow("no default") << QList{mic} << ""
                                    << "" << false;
        QTest::newRow("default gone") << QList{otherMic} << "mic"
                                      << "" << false;
    }

    void chooseSource() {
        QFETCH(QList<PulseClient::SourceInfo>, sources);
        QFETCH(QString, defaultSource);
        QFETCH(QString, chosen);
        QFETCH(bool, echoCancelling);
        const MicCapture::SourceChoice choice = MicCapture::chooseSource(sources, defaultSource);
        // A null source becomes an empty string, which compares equal to the empty name in the
        // table.
        QCOMPARE(choice.source ? choice.source->name : QString(), chosen);
        QCOMPARE(choice.echoCancelling, echoCancelling);
        // A problem is expected exactly when a source was chosen that does not cancel echo. For
        // "plain microphone" the right side is false, so there must be a text; for "no default"
        // there is no source, the right side is true and the text must be empty.
        QCOMPARE(choice.problem.isEmpty(), !choice.source || echoCancelling);
    }

    void micDeliversBuffersOf2048FramesWithSound() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        // Declared after the server and before the capture. Locals are destroyed in reverse, so
        // when a failed check returns early the capture goes first, while what its callback writes
        // to still exists.
        Received received;
        MicCapture mic;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        QCOMPARE(describeFailure(TestAudio::settle(mic.start())), QString());
        QVERIFY(!mic.echoCancellation());
        QVERIFY(m_log.contains(QStringLiteral("[Kestrova] voice processing unavailable: ")));
        QVERIFY(m_log.contains(QStringLiteral("(echo cancellation=0)")));

        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 3, 10000);
        // The loudest level never falls back, so it has to be checked while nothing plays;
        // otherwise reaching 0.35 later would not prove that the speech was heard.
        QVERIFY2(received.loudest() < 0.35f, "nothing is played yet");
        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("micfeed"), m_speech, server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(received.loudest() >= 0.35f, 10000);
        // Stopped before the mutex is taken: a callback could be waiting in add() for that mutex,
        // and a stop that waited for the callback would then never return.
        mic.stop();

        QMutexLocker lock(&received.mutex);
        QCOMPARE(received.frameLengths, QSet<quint32>{2048});
        QCOMPARE(received.channelCounts, QSet<int>{1});
        // The rate is left open, but it must be a single one for the whole recording.
        QCOMPARE(received.rates.size(), 1);
        QVERIFY(*received.rates.begin() > 0);
        QVERIFY(!received.onMainThread);
    }

    void micTakesTheEchoCancellingSource() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        // The canceller sits on virtmic, the microphone the capture would otherwise record, which
        // is the live counterpart of the "canceller over the default" row.
        QVERIFY(
            server->pactl({QStringLiteral("load-module"), QStringLiteral("module-echo-cancel"),
                           QStringLiteral("aec_method=null"), QStringLiteral("source_master=virtmic"),
                           QStringLiteral("sink_master=speakers"), QStringLiteral("source_name=cancelled"),
                           QStringLiteral("sink_name=cancelled_sink")}));
        Received received;
        MicCapture mic;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        QCOMPARE(describeFailure(TestAudio::settle(mic.start())), QString());
        QVERIFY(mic.echoCancellation());
        QVERIFY(m_log.contains(QStringLiteral(", cancelled (echo cancellation=1)")));
        QVERIFY(!m_log.contains(QStringLiteral("voice processing unavailable")));
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 2, 10000);
        mic.stop();
        // The flag describes the running recording, so it falls back to false after the stop.
        QVERIFY(!mic.echoCancellation());
    }

    void callCaptureHearsTheSpeakers() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        Received received;
        SystemAudioCapture call;
        call.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        QCOMPARE(describeFailure(TestAudio::settle(call.start())), QString());
        QVERIFY(m_log.contains(QStringLiteral("call audio format float32le 1ch 48000Hz, speakers.monitor")));

        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("speakers"), m_speech, server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(received.loudest() >= 0.35f, 10000);
        call.stop();

        QMutexLocker lock(&received.mutex);
        QCOMPARE(received.channelCounts, QSet<int>{1});
        QCOMPARE(received.rates, QSet<double>{48000.0});
        // Buffer lengths may vary here, unlike the microphone's fixed 2048 frames, but an empty
        // buffer must not be delivered.
        QVERIFY(!received.frameLengths.contains(0));
        QVERIFY(!received.onMainThread);
    }

    void startingTwiceDeliversOnce_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("overlapping");
        QTest::newRow("call, one after the other") << false << false;
        QTest::newRow("call, second during the first") << false << true;
        QTest::newRow("microphone, one after the other") << true << false;
        QTest::newRow("microphone, second during the first") << true << true;
    }

    void startingTwiceDeliversOnce() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, microphone);
        QFETCH(bool, overlapping);
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        Received received;
        MicCapture mic;
        SystemAudioCapture call;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        // Both captures feed the same Received, but a row starts just one of them, so the counts
        // belong to that one.
        call.onBuffer = mic.onBuffer;
        auto start = [&] { return microphone ? mic.start() : call.start(); };

        // Started before the first start, so that the elapsed time covers the frames of both
        // recordings.
        QElapsedTimer sinceStart;
        sinceStart.start();
        if (overlapping) {
            auto first = start();
            const bool firstAtOnce = first.isReady(); // nothing under way for the second to end
            auto second = start();
            const std::exception_ptr firstOutcome = TestAudio::settle(std::move(first));
            // Two outcomes are right. If the first start had already finished, it succeeded and
            // the second replaces its recording; if it was still under way, the second must end it
            // with the stopped error.
            QVERIFY2(firstAtOnce ? !firstOutcome : wasStopped(firstOutcome),
                     qPrintable(describeFailure(firstOutcome)));
            QCOMPARE(describeFailure(TestAudio::settle(std::move(second))), QString());
        } else {
            QCOMPARE(describeFailure(TestAudio::settle(start())), QString());
            QCOMPARE(describeFailure(TestAudio::settle(start())), QString());
        }
        // The server forgets a closed stream a moment later.
        QTRY_COMPARE(sourceOutputs(*server), 1);
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 5, 10000);
        // Twice the frames of real time would mean two streams delivering.
        const double rate = microphone ? 44100.0 : 48000.0;
        // Read before the clock, so time that passes between the two only loosens the limit. The
        // 0.3 seconds allow for frames arriving in bursts: one second after the start the
        // microphone may have delivered up to 44100 * 1.3 = 57330 frames, while two streams would
        // be near 88200.
        const quint64 frames = received.frameCount();
        QVERIFY2(frames <= quint64(rate * (sinceStart.elapsed() / 1000.0 + 0.3)),
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(frames).arg(sinceStart.elapsed())));
        // One of the two was never started; stopping it must do nothing.
        mic.stop();
        call.stop();
        QTRY_COMPARE(sourceOutputs(*server), 0);
    }

    void stoppingIsHarmless_data() {
        QTest::addColumn<bool>("microphone");
        QTest::newRow("call") << false;
        QTest::newRow("microphone") << true;
    }

    void stoppingIsHarmless() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, microphone);
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        Received received;
        MicCapture mic;
        SystemAudioCapture call;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        call.onBuffer = mic.onBuffer;
        auto start = [&] { return microphone ? mic.start() : call.start(); };
        auto stop = [&] { microphone ? mic.stop() : call.stop(); };

        stop(); // never started
        QCOMPARE(describeFailure(TestAudio::settle(start())), QString());
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 2, 10000);
        stop();
        // Taken after stop() has returned: a buffer delivered later than that would raise the
        // count and fail the comparison below.
        const int delivered = received.count();
        stop(); // again
        QTest::qWait(300);
        QCOMPARE(received.count(), delivered);
        QTRY_COMPARE(sourceOutputs(*server), 0);

        // A stop while the start is under way ends that start. The sound server may have
        // made the stream before start() returned; then there is nothing left to end but
        // the recording itself.
        auto pending = start();
        // Must be read before the stop, since afterwards the task may be ready because the stop
        // ended it.
        const bool finishedAtOnce = pending.isReady();
        stop();
        const std::exception_ptr outcome = TestAudio::settle(std::move(pending));
        QVERIFY2(finishedAtOnce ? !outcome : wasStopped(outcome), qPrintable(describeFailure(outcome)));
        QTRY_COMPARE(sourceOutputs(*server), 0);

        // And the capture starts again afterwards.
        QCOMPARE(describeFailure(TestAudio::settle(start())), QString());
        QTRY_VERIFY_WITH_TIMEOUT(received.count() > delivered, 10000);
    }

    // Needs the same column and rows, one for each kind of capture.
    void callbackMayStopItsCapture_data() { stoppingIsHarmless_data(); }

    void callbackMayStopItsCapture() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, microphone);
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        std::atomic<int> buffers{0};
        MicCapture mic;
        SystemAudioCapture call;
        // The stop comes from inside the capture's own callback, so it must not wait for that
        // callback to finish or it would wait forever.
        mic.onBuffer = [&](const AudioBuffer&) {
            ++buffers;
            mic.stop();
        };
        call.onBuffer = [&](const AudioBuffer&) {
            ++buffers;
            call.stop();
        };
        QCOMPARE(describeFailure(TestAudio::settle(microphone ? mic.start() : call.start())), QString());
        QTRY_COMPARE_WITH_TIMEOUT(buffers.load(), 1, 10000);
        QTRY_COMPARE(sourceOutputs(*server), 0);
        // Checked again once the stream is gone from the server: no second buffer may slip in
        // between the stop and the closing of the stream.
        QCOMPARE(buffers.load(), 1);
        mic.stop();
        call.stop();
    }

    void startFailures_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        // Taken from CaptureError itself, so the rows stay right when the wording changes.
        const QString noMicrophone = CaptureError(CaptureError::Kind::noMicrophone).description();
        const QString noOutput = CaptureError(CaptureError::Kind::noOutputDevice).description();
        QTest::newRow("call, no server") << false << "none"
                                         << "Connection refused";
        QTest::newRow("microphone, no server") << true << "none"
                                               << "Connection refused";
        QTest::newRow("call, no devices") << false << "empty" << noOutput;
        QTest::newRow("microphone, no devices") << true << "empty" << noMicrophone;
        // A null sink brings an output and its monitor but no real input, so the microphone must
        // refuse it just as if there were no device.
        QTest::newRow("microphone, only an output's monitor") << true << "output only" << noMicrophone;
    }

    void startFailures() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, microphone);
        QFETCH(QString, setup);
        QFETCH(QString, error);
        std::unique_ptr<PulseTestServer> server;
        if (setup == QLatin1String("none")) {
            // Created but not started, so that server is never null below and isRunning() can tell
            // the cases apart.
            server = std::make_unique<PulseTestServer>();
            // The PulseAudio client library takes the server's address from this variable, so the
            // capture tries one where nothing answers.
            qputenv("PULSE_SERVER", PulseTestServer::deadAddress().toUtf8());
        } else {
            server = startServer(setup == QLatin1String("empty")
                                     ? QStringList{}
                                     : QStringList{QStringLiteral("module-null-sink")});
            QVERIFY(server);
        }
        MicCapture mic;
        SystemAudioCapture call;
        QCOMPARE(describeFailure(TestAudio::settle(microphone ? mic.start() : call.start())), error);
        if (setup == QLatin1String("none"))
            qunsetenv("PULSE_SERVER");
        // A failed start leaves nothing running, and stopping stays harmless.
        mic.stop();
        call.stop();
        // Without a running server pactl has nothing to ask and sourceOutputs() would give -1, so
        // the count is checked just where a server exists.
        if (server->isRunning())
            QTRY_COMPARE(sourceOutputs(*server), 0);
    }

    void lostServerCallsOnStop_data() {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<QString>("loss");
        // The texts the stop may report. With the only output removed, the server either ends
        // the stream itself or the capture, following the default output, finds none left:
        // which comes first depends on scheduling, and both mean the same to the user.
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("call, server asked to exit")
            << false << "exit" << QStringList{"Connection terminated"};
        QTest::newRow("call, server killed") << false << "kill" << QStringList{"Connection terminated"};
        QTest::newRow("call, output device removed")
            << false << "unload" << QStringList{"Entity killed", "No such entity"};
        QTest::newRow("microphone, server killed") << true << "kill" << QStringList{"Connection terminated"};
    }

    void lostServerCallsOnStop() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, microphone);
        QFETCH(QString, loss);
        QFETCH(QStringList, errors);
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        Received received;
        Stopped stopped;
        MicCapture mic;
        SystemAudioCapture call;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        call.onBuffer = mic.onBuffer;
        mic.onStop = [&](const QString& text) { stopped.add(text); };
        call.onStop = mic.onStop;
        QCOMPARE(describeFailure(TestAudio::settle(microphone ? mic.start() : call.start())), QString());
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 1, 10000);
        // A capture that is running well must not have reported a stop; this also ties the one
        // report awaited below to the loss.
        QCOMPARE(stopped.count(), 0);
        // Unloading by name removes the null sinks together, not one of them, so no such output is
        // left for the call capture to move to.
        if (loss == QLatin1String("kill"))
            server->kill();
        else if (loss == QLatin1String("exit"))
            server->exitServer();
        else
            QVERIFY(server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
        QString error;
        {
            // The lock is confined to this block because stopped.count() further down takes the
            // same mutex.
            QMutexLocker lock(&stopped.mutex);
            error = stopped.text;
            QVERIFY2(errors.contains(error), qPrintable(error));
            QVERIFY(!stopped.onMainThread);
        }
        // The log has to carry the very text the callback got. Passing both values in one arg()
        // call fills them in together, so a percent sign within the error would not be taken for a
        // placeholder.
        QVERIFY(m_log.contains(
            QStringLiteral("[Kestrova] %1 stopped: %2")
                .arg(microphone ? QStringLiteral("microphone") : QStringLiteral("call audio"), error)));
        // Stopping by hand after the loss, even twice, must not report a second stop.
        mic.stop();
        call.stop();
        mic.stop();
        call.stop();
        QCOMPARE(stopped.count(), 1);
    }

    // The call goes on from the monitor of whatever output is the default: one chosen while
    // the capture runs (headphones plugged in), or the one the server falls back to when the
    // default goes away (headphones unplugged).
    void callFollowsTheDefaultOutput_data() {
        QTest::addColumn<bool>("unplugged");
        QTest::newRow("a new default output") << false;
        QTest::newRow("the default output goes away") << true;
    }

    void callFollowsTheDefaultOutput() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        QFETCH(bool, unplugged);
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        const int headphones = server->loadModule(QStringLiteral("module-null-sink sink_name=headphones"));
        QVERIFY(headphones >= 0);
        // Made the default before the start, so that the capture begins on the output which is
        // taken away later.
        if (unplugged)
            QVERIFY(server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
        Received received;
        Stopped stopped;
        SystemAudioCapture call;
        call.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        call.onStop = [&](const QString& text) { stopped.add(text); };
        QCOMPARE(describeFailure(TestAudio::settle(call.start())), QString());
        const QString first = unplugged ? QStringLiteral("headphones") : QStringLiteral("speakers");
        QVERIFY(
            m_log.contains(QStringLiteral("call audio format float32le 1ch 48000Hz, %1.monitor").arg(first)));

        if (unplugged)
            QVERIFY(server->unloadModule(headphones));
        else
            QVERIFY(server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
        // The server is asked which output it settled on, because after an unplug the fallback is
        // its own choice. The answer ends in a newline, hence the trimming.
        QByteArray output;
        QVERIFY(server->pactl({QStringLiteral("get-default-sink")}, &output));
        const QString sink = QString::fromUtf8(output).trimmed();
        QVERIFY(!sink.isEmpty() && sink != first);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_log.contains(
                QStringLiteral("[Kestrova] Call audio now records %1.monitor (float32le 1ch 48000Hz)")
                    .arg(sink)),
            5000);
        // One stream, on the new monitor: what is played there is the call.
        QTRY_COMPARE(sourceOutputs(*server), 1);
        // Covers the switch as well: moving to the new monitor must not itself produce a loud
        // buffer.
        QVERIFY2(received.loudest() < 0.35f, "nothing is played yet");
        QProcess player;
        QVERIFY(TestAudio::play(player, sink, m_speech, server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(received.loudest() >= 0.35f, 10000);
        // Following the default is no stop, so onStop stays silent.
        QCOMPARE(stopped.count(), 0);
        call.stop();
        // The speech may still be playing. Waiting for the end keeps QProcess from being destroyed
        // with its process running.
        player.kill();
        player.waitForFinished();
        QMutexLocker lock(&received.mutex);
        QCOMPARE(received.rates, QSet<double>{48000.0});
        QCOMPARE(received.channelCounts, QSet<int>{1});
    }

    // The microphone goes on from the new default input, and from whatever input the server
    // falls back to when it goes away; with no microphone left it ends.
    void micFollowsTheDefaultInput() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        // A rate of 16000 sets this microphone apart from the first, so the recorded rates show
        // which one a buffer came from.
        QVERIFY(server->loadModule(QStringLiteral("module-null-sink sink_name=usbfeed rate=16000")) >= 0);
        // The virtual source records the monitor of usbfeed, so speech played into that sink comes
        // out of this microphone.
        const int usbMic = server->loadModule(
            QStringLiteral("module-virtual-source source_name=usbmic master=usbfeed.monitor"));
        QVERIFY(usbMic >= 0);
        Received received;
        Stopped stopped;
        MicCapture mic;
        mic.onBuffer = [&](const AudioBuffer& buffer) { received.add(buffer); };
        mic.onStop = [&](const QString& text) { stopped.add(text); };
        QCOMPARE(describeFailure(TestAudio::settle(mic.start())), QString());
        QVERIFY(m_log.contains(QStringLiteral(", virtmic (echo cancellation=0)")));
        QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 2, 10000);

        QVERIFY(server->pactl({QStringLiteral("set-default-source"), QStringLiteral("usbmic")}));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(QStringLiteral(
                                     "[Kestrova] Microphone now records usbmic (float32le 2ch 16000Hz)")),
                                 5000);
        QTRY_COMPARE(sourceOutputs(*server), 1);
        QProcess player;
        QVERIFY(TestAudio::play(player, QStringLiteral("usbfeed"), m_speech, server->address()));
        QTRY_VERIFY_WITH_TIMEOUT(received.loudest() >= 0.35f, 10000);
        // Waiting for the player to finish puts the whole speech through the new microphone before
        // the buffers are judged.
        QTRY_VERIFY_WITH_TIMEOUT(player.state() == QProcess::NotRunning, 20000);
        {
            QMutexLocker lock(&received.mutex);
            // Every buffer is whole and at one microphone's rate.
            QCOMPARE(received.frameLengths, QSet<quint32>{2048});
            // 44100 comes from virtmic before the switch and 16000 from usbmic after it; a third
            // value would mean a buffer with a wrong rate. The outer parentheses keep the comma in
            // the braces from splitting the macro's arguments.
            QCOMPARE(received.rates, (QSet<double>{44100.0, 16000.0}));
        }

        // Unplugged: back to the microphone the server falls back to.
        QVERIFY(server->unloadModule(usbMic));
        QTRY_VERIFY_WITH_TIMEOUT(m_log.contains(QStringLiteral("[Kestrova] Microphone now records virtmic")),
                                 5000);
        // Neither the chosen switch nor the unplugging may count as a stop, since a microphone was
        // left both times.
        QCOMPARE(stopped.count(), 0);
        mic.stop();
    }

    void callbackMayDestroyItsCapture() {
        KESTROVA_REQUIRE_TEST_SERVICES();
        auto server = startServer();
        QVERIFY(server && server->useCallAndMicrophone());
        std::atomic<bool> destroyed{false};
        // A plain pointer, because the callback owns the deletion; a smart pointer here would
        // delete the capture a second time.
        auto* call = new SystemAudioCapture;
        call->onStop = [&](const QString&) {
            delete call;
            destroyed = true;
        };
        QCOMPARE(describeFailure(TestAudio::settle(call->start())), QString());
        server->kill();
        QTRY_VERIFY_WITH_TIMEOUT(destroyed.load(), 10000);
    }
};

// The class with Q_OBJECT is declared in a source file, so the code moc generates for it has to be
// included here, after the declaration.
KESTROVA_TEST_MAIN(TestCaptures)
#include "tst_captures.moc"

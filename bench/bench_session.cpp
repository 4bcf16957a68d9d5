// Memory and CPU of the session engine over one hour of a live interview, beyond the
// recognizer.
//
// The hour is simulated, not waited for: a fake clock moves in steps of 100 ms and every
// step delivers what an hour of the real captures and transcribers would deliver in it.
// - Call audio: one 100 ms buffer (4800 frames at 48 kHz) per step; the microphone: buffers
//   of 2048 frames at 48 kHz, 23.4 a second. Each is measured and appended on delivery and
//   publishes its level through the main thread's event queue, as in a session.
// - The transcribers are fakes speaking at 2.5 words a second: each minute the interviewers
//   ask a question of about 18 words (a partial every 0.4 s, then the final turn), the user
//   reads the suggested answer aloud for 40 s (partials every 0.4 s, a finished turn every
//   25 words), and the interviewers acknowledge it. That is 60 questions an hour.
// - Each question's answer streams word by word from the loopback fake service, in the
//   same process; the step waits (idle, in real time) until it has finished.
// - At the end the session stops and is saved; its upload and debrief go to the fake.
//
// CPU is the process's user and system time over the whole run, divided by the simulated
// hour: the share of one core the engine needs on average. It also counts the fake service
// and the driving code, so it overstates the engine. Memory is the resident size at the end
// and at its peak. Targets: under 5 % of one core and under 150 MB resident.

#include "BenchSupport.h"
#include "CannedReplies.h"
#include "CoachTestSeam.h"
#include "FakeClock.h"
#include "FakeSessionPlatform.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "store/SessionStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int stepMs = 100;
constexpr int stepsPerMinute = 600;
constexpr int minutes = 60;
// One word every 0.4 s.
constexpr int stepsPerWord = 4;

QString question(int i) {
    static const char* topics[] = {"billing migration", "on-call rotation", "hiring process",
                                   "release pipeline",  "customer outage",  "design review",
                                   "mobile rewrite",    "data warehouse",   "security audit"};
    return QStringLiteral("Tell me how you handled the %1 during quarter %2 of year %3 and what you learned "
                          "from it?")
        .arg(QString::fromLatin1(topics[i % 9]))
        .arg(i % 4 + 1)
        .arg(2000 + i);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        return parts.value(0).toDouble() / 1024.0;
    }
    return -1;
}

void processEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The first n words of words, joined.
QString firstWords(const QStringList& words, int n) {
    return words.mid(0, n).join(QLatin1Char(' '));
}

void BM_OneHourLiveSession(benchmark::State& state) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    CannedReplies::answers(fixture.service(), 1);
    FakeClock clock;
    SessionStore::shared().setFolder(SessionStore::shared().folder());

    auto owned = std::make_unique<FakeSessionPlatform>();
    FakeSessionPlatform* platform = owned.get();
    SessionModel model(std::move(owned));
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    model.coach().setSetup(setup);

    const AudioBuffer callSpeech = FakeCapture::bufferAtLevel(0.6f, 4800);
    const AudioBuffer callQuiet = FakeCapture::bufferAtLevel(0.1f, 4800);
    const AudioBuffer micSpeech = FakeCapture::bufferAtLevel(0.6f, 2048);
    const AudioBuffer micQuiet = FakeCapture::bufferAtLevel(0.1f, 2048);
    const QStringList acknowledgement{QStringLiteral("Thanks,"), QStringLiteral("that"),
                                      QStringLiteral("makes"), QStringLiteral("sense.")};

    int answers = 0;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuSeconds();

        model.clear();
        QCoro::waitFor(model.start());
        if (!model.isRunning()) {
            state.SkipWithError("the session did not start");
            return;
        }
        FakeTranscriber& them = *platform->transcriber(Speaker::them);
        FakeTranscriber& me = *platform->transcriber(Speaker::me);
        // Mic buffers per step, in thousandths: 48000 / 2048 / 10.
        const int micPerStepMilli = 2344;
        int micCredit = 0;

        for (int minute = 0; minute < minutes; ++minute) {
            const QStringList asked = question(minute).split(QLatin1Char(' '));
            QStringList reading;
            int readWords = 0;
            for (int step = 0; step < stepsPerMinute; ++step) {
                const bool panelSpeaks = step < 80 || (step >= 520 && step < 536);
                const bool userSpeaks = step >= 100 && step < 500;

                // The captures.
                platform->call.deliver(panelSpeaks ? callSpeech : callQuiet);
                micCredit += micPerStepMilli;
                for (; micCredit >= 1000; micCredit -= 1000)
                    platform->mic.deliver(userSpeaks ? micSpeech : micQuiet);

                // The transcribers.
                if (step < 80 && step % stepsPerWord == 0) {
                    them.partial(firstWords(asked, step / stepsPerWord + 1));
                } else if (step == 80) {
                    them.final(asked.join(QLatin1Char(' ')));
                } else if (step == 90) {
                    // The answer streams in real time from the loopback fake.
                    processEvents();
                    waitUntil([&model] { return !CoachTestSeam(model.coach()).isGenerating(); });
                    const auto suggestion = model.coach().suggestion();
                    reading = suggestion ? suggestion->text.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                         : QStringList();
                    ++answers;
                } else if (userSpeaks && step % stepsPerWord == 0 && !reading.isEmpty()) {
                    ++readWords;
                    const int turnStart = (readWords - 1) / 25 * 25;
                    QStringList turn;
                    for (int w = turnStart; w < readWords; ++w)
                        turn << reading.at(w % reading.size());
                    if (readWords % 25 == 0)
                        me.final(turn.join(QLatin1Char(' ')));
                    else
                        me.partial(turn.join(QLatin1Char(' ')));
                } else if (step >= 520 && step < 536 && step % stepsPerWord == 0) {
                    them.partial(firstWords(acknowledgement, (step - 520) / stepsPerWord + 1));
                } else if (step == 536) {
                    them.final(acknowledgement.join(QLatin1Char(' ')));
                }

                clock.advance(stepMs);
                processEvents();
            }
        }

        model.stop();
        clock.advance(SessionModel::stopWaitMs);
        waitUntil([&fixture] { return fixture.service().count("POST", "/api/feedback") > 0; });
        processEvents();

        cpu = cpuSeconds() - cpuBefore;
        wall = double(timer.elapsed()) / 1000.0;
        state.SetIterationTime(wall);
    }

    const double simulatedSeconds = double(minutes) * 60.0;
    state.counters["cpu_percent_of_core"] = cpu / simulatedSeconds * 100.0;
    state.counters["cpu_s"] = cpu;
    state.counters["wall_s"] = wall;
    state.counters["rss_mb"] = statusMegabytes("VmRSS");
    state.counters["peak_rss_mb"] = statusMegabytes("VmHWM");
    state.counters["answers"] = answers;
    state.counters["segments"] = double(model.segments().size());
    if (!model.status().startsWith(QStringLiteral("Saved")))
        state.SkipWithError(qPrintable(QStringLiteral("not saved: ") + model.status()));
}
BENCHMARK(BM_OneHourLiveSession)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return BenchSupport::runWithApplication(argc, argv);
}

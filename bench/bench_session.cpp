// Memory and CPU of a live interview with the real recognizers: both sides are transcribed
// by their own AnalyzerTranscriber on pocketsphinx, from recorded speech, for more than ten
// minutes of speech a side.
//
// The session is the real SessionModel; only the captures and the clock are stand-ins.
// - Audio: each exchange, the interviewers read five sentences of recorded human speech and
//   then ask one of ten questions (flite's "rms" voice); then the user answers with seven
//   other human recordings (HumanSpeech.h). About 28 s of speech a side per exchange, 22
//   exchanges: 24 minutes of call, 10.2 minutes of speech on each side.
// - Delivery: the call capture's 100 ms buffers (48 kHz) and the microphone's 2048-frame
//   buffers, the other side quiet while one speaks. A fake clock moves in steps of 100 ms;
//   each step waits until both engines have decoded what they were given, as live, where
//   they keep up with the audio. So the turns, questions and answers come from what the
//   recognizers heard.
// - The answers stream word by word from the loopback fake service in the same process. The
//   fake's log of requests is emptied every minute: it is not the application's memory.
// - At the end the session stops and is saved; its upload and debrief go to the fake.
//
// Memory is the process's resident size (VmRSS), sampled at every minute of the call:
// - peak_rss_mb: the largest during the session (VmHWM, reset when the session starts);
// - final_rss_mb: at the last minute of the call; after_stop_rss_mb: once it is saved;
// - growth_mb_per_min: the slope of a least-squares line through the minutes from the
//   fifth on (warm: both models loaded, every structure grown once);
// - heap_growth_mb_per_min: the same for the bytes malloc hands out (every arena), which
//   tells held memory from a heap that only grows fragmented;
// - before_rss_mb: before the session starts. It holds what is not the session: Qt, the
//   fake service and the benchmark's own recordings (about 7 MB).
// CPU: the process's user and system time over the call's length, as a share of one core.
// It counts the decoding, the engine, the fake service and the driving code.
// Targets: a live session under 200 MB, with no growth per minute once warm.

#include "BenchSupport.h"
#include "CannedReplies.h"
#include "CoachTestSeam.h"
#include "FakeCapture.h"
#include "FakeClock.h"
#include "HumanSpeech.h"
#include "RealTranscriberPlatform.h"
#include "ServiceFixture.h"
#include "SpeechFixture.h"
#include "TestEnv.h"

#include "audio/AnalyzerTranscriber.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/SpeechSupport.h"
#include "store/SessionStore.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int rate = 48000;
constexpr int stepMs = 100;
constexpr int callFrames = rate * stepMs / 1000;
constexpr int micFrames = 2048;
constexpr int exchanges = 22;
constexpr int warmMinutes = 5;

const char* const questions[] = {
    "Tell me about a project that you are proud of.",
    "How do you handle a disagreement with your manager?",
    "What is your greatest strength as a software engineer?",
    "Why do you want to work for our company?",
    "Can you describe a difficult problem that you solved?",
    "What would you change about your last project?",
    "How do you keep your skills up to date?",
    "Tell me about a time you had to meet a tight deadline.",
    "What are your plans for the next five years?",
    "How would your colleagues describe you?",
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The bytes the process's allocations hold now, in megabytes (every malloc arena).
double heapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Starts VmHWM again from the current resident size.
void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// One side's audio: recordings and quiet, one after another, read out in buffers.
class Track {
public:
    void speak(const std::vector<qint16>* samples) { m_parts.push_back({samples, samples->size()}); }
    void quiet(double seconds) { m_parts.push_back({nullptr, std::size_t(seconds * rate)}); }
    std::size_t frames() const {
        std::size_t n = 0;
        for (const Part& part : m_parts)
            n += part.frames;
        return n;
    }
    double speechSeconds() const {
        double seconds = 0;
        for (const Part& part : m_parts)
            if (part.samples)
                seconds += double(part.frames) / rate;
        return seconds;
    }
    // The next frames as a buffer; quiet after the end.
    AudioBuffer next(quint32 frames) {
        AudioBuffer buffer;
        buffer.sampleRate = rate;
        buffer.frameLength = frames;
        buffer.channels.assign(1, std::vector<float>(frames, 0.0f));
        std::vector<float>& out = buffer.channels[0];
        for (quint32 i = 0; i < frames && m_part < m_parts.size();) {
            const Part& part = m_parts[m_part];
            const std::size_t take = std::min<std::size_t>(frames - i, part.frames - m_at);
            if (part.samples)
                for (std::size_t k = 0; k < take; ++k)
                    out[i + k] = float((*part.samples)[m_at + k]) / 32768.0f;
            i += quint32(take);
            m_at += take;
            if (m_at == part.frames) {
                ++m_part;
                m_at = 0;
            }
        }
        return buffer;
    }

private:
    struct Part {
        const std::vector<qint16>* samples;
        std::size_t frames;
    };
    std::vector<Part> m_parts;
    std::size_t m_part = 0;
    std::size_t m_at = 0;
};

// The least-squares slope of ys over xs.
double slope(const std::vector<double>& xs, const std::vector<double>& ys) {
    const double n = double(xs.size());
    if (n < 2)
        return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        sx += xs[i];
        sy += ys[i];
        sxx += xs[i] * xs[i];
        sxy += xs[i] * ys[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

void BM_LiveSessionRealRecognizers(benchmark::State& state) {
    // The recordings, at the capture's rate.
    std::vector<std::vector<qint16>> human;
    for (const HumanSpeech::Utterance& utterance : HumanSpeech::utterances())
        human.push_back(HumanSpeech::readSamples(QDir(HumanSpeech::testData).filePath(utterance.file), rate));
    std::vector<std::vector<qint16>> asked;
    QTemporaryDir dir;
    for (const char* question : questions) {
        const QString path = dir.filePath(QStringLiteral("q%1.wav").arg(asked.size()));
        if (!SpeechFixture::speak(QString::fromUtf8(question), path, 0.0, 0.0))
            break;
        asked.push_back(HumanSpeech::readSamples(path, rate));
    }
    const bool complete = std::none_of(human.begin(), human.end(), [](const auto& s) { return s.empty(); }) &&
                          asked.size() == std::size(questions);
    if (!complete || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs flite, sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }

    // The call: the interviewers read the LibriVox sentences and ask; the user answers with
    // the cards, the command, the digits and two LibriVox sentences.
    const std::vector<std::size_t> panelLines{0, 1, 2, 3, 4};
    const std::vector<std::size_t> userLines{5, 6, 7, 8, 9, 10, 11, 0, 3};
    Track call;
    Track microphone;
    for (int exchange = 0; exchange < exchanges; ++exchange) {
        const std::size_t start = call.frames();
        for (std::size_t line : panelLines) {
            call.speak(&human[line]);
            call.quiet(0.6);
        }
        call.speak(&asked[std::size_t(exchange) % asked.size()]);
        call.quiet(1.5);
        microphone.quiet(double(call.frames() - start) / rate);
        const std::size_t answerStart = microphone.frames();
        for (std::size_t line : userLines) {
            microphone.speak(&human[line]);
            microphone.quiet(0.6);
        }
        microphone.quiet(0.9);
        call.quiet(double(microphone.frames() - answerStart) / rate);
    }
    const int steps = int(call.frames() / callFrames);

    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    CannedReplies::answers(fixture.service(), 1);
    FakeClock clock;
    SessionStore::shared().setFolder(SessionStore::shared().folder());

    auto owned = std::make_unique<RealTranscriberPlatform>();
    RealTranscriberPlatform* platform = owned.get();
    SessionModel model(std::move(owned));
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    model.coach().setSetup(setup);

    // The fake service keeps every request it is sent; the benchmark counts the answers
    // itself and lets the fake forget them each minute, so that its log is not the session's.
    int answers = 0;
    QObject::connect(&fixture.service(), &FakeService::requestReceived, &fixture.service(),
                     [&answers](const FakeRequest& request) {
                         if (request.path == QLatin1String("/api/answer"))
                             ++answers;
                     });
    std::vector<double> minutes;
    std::vector<double> rss;
    std::vector<double> heap;
    double before = 0, peak = 0, afterStop = 0, cpu = 0;
    for (auto _ : state) {
        BenchSupport::processPending();
        before = BenchSupport::statusMegabytes("VmRSS");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = cpuSeconds();

        model.clear();
        QCoro::waitFor(model.start());
        if (!model.isRunning()) {
            state.SkipWithError(qPrintable(QStringLiteral("the session did not start: ") + model.status()));
            return;
        }
        // Microphone buffers per step, in thousandths: 48000 / 2048 / 10.
        const int micPerStepMilli = 2344;
        int micCredit = 0;
        for (int step = 0; step < steps; ++step) {
            platform->call.deliver(call.next(callFrames));
            for (micCredit += micPerStepMilli; micCredit >= 1000; micCredit -= 1000)
                platform->mic.deliver(microphone.next(micFrames));
            platform->waitUntilDecoded();
            clock.advance(stepMs);
            BenchSupport::processPending();
            if ((step + 1) % 600 == 0) {
                fixture.service().clearRequests();
                minutes.push_back(double(step + 1) / 600.0);
                rss.push_back(BenchSupport::statusMegabytes("VmRSS"));
                heap.push_back(heapMegabytes());
            }
        }
        peak = BenchSupport::statusMegabytes("VmHWM");
        BenchSupport::waitUntil([&model] { return !CoachTestSeam(model.coach()).isGenerating(); });

        model.stop();
        clock.advance(SessionModel::stopWaitMs);
        QElapsedTimer wait;
        wait.start();
        while (fixture.service().count("POST", "/api/feedback") == 0 && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        BenchSupport::processPending();
        afterStop = BenchSupport::statusMegabytes("VmRSS");
        cpu = cpuSeconds() - cpuBefore;
        state.SetIterationTime(double(timer.elapsed()) / 1000.0);
    }

    const double callSeconds = double(steps) * stepMs / 1000.0;
    const std::vector<double> warmMinutesX(
        minutes.begin() + std::min<std::size_t>(warmMinutes, minutes.size()), minutes.end());
    const std::vector<double> warmRss(rss.begin() + std::min<std::size_t>(warmMinutes, rss.size()),
                                      rss.end());
    const std::vector<double> warmHeap(heap.begin() + std::min<std::size_t>(warmMinutes, heap.size()),
                                       heap.end());
    state.counters["call_min"] = callSeconds / 60.0;
    state.counters["speech_min_call"] = call.speechSeconds() / 60.0;
    state.counters["speech_min_mic"] = microphone.speechSeconds() / 60.0;
    state.counters["before_rss_mb"] = before;
    state.counters["peak_rss_mb"] = peak;
    state.counters["final_rss_mb"] = rss.empty() ? -1 : rss.back();
    state.counters["after_stop_rss_mb"] = afterStop;
    state.counters["growth_mb_per_min"] = slope(warmMinutesX, warmRss);
    state.counters["heap_growth_mb_per_min"] = slope(warmMinutesX, warmHeap);
    state.counters["cpu_percent_of_core"] = cpu / callSeconds * 100.0;
    state.counters["answers"] = double(answers);
    state.counters["segments"] = double(model.segments().size());
    QStringList perMinute;
    for (double value : rss)
        perMinute << QString::number(value, 'f', 1);
    QStringList heapPerMinute;
    for (double value : heap)
        heapPerMinute << QString::number(value, 'f', 1);
    fprintf(stderr, "resident MB at each minute: %s\nallocated MB at each minute: %s\n",
            qPrintable(perMinute.join(QLatin1Char(' '))), qPrintable(heapPerMinute.join(QLatin1Char(' '))));
    if (!model.status().startsWith(QStringLiteral("Saved")))
        state.SkipWithError(qPrintable(QStringLiteral("not saved: ") + model.status()));
}
BENCHMARK(BM_LiveSessionRealRecognizers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return BenchSupport::runWithApplication(argc, argv);
}

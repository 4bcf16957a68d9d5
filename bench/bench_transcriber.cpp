// The speech engine's real-time factor: the time to resample and decode a 60 s recording of
// flite's "rms" voice, as the call capture delivers it (48 kHz float in 100 ms blocks), over
// the recording's length, on one core. The target is under 0.2. Also reports the words the
// engine heard per second of decoding.
//
//   build/bench/bench_transcriber
// Needs flite, sox and the pocketsphinx-en-us model.

#include "BenchSupport.h"
#include "RunTask.h"
#include "SpeechFixture.h"

#include "platform/PocketSphinxEngine.h"
#include "platform/Resampler.h"
#include "platform/SpeechSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <future>
#include <sched.h>

namespace {
constexpr double recordingSeconds = 60.0;
constexpr int captureRate = 48000;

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

// One minute of questions with short pauses, at the capture's rate; empty when the tools
// are missing.
const std::vector<float>& recording() {
    static const std::vector<float> samples = [] {
        QTemporaryDir dir;
        QStringList parts;
        int i = 0;
        double seconds = 0;
        while (seconds < recordingSeconds + 1) {
            const QString path = dir.filePath(QStringLiteral("q%1.wav").arg(i));
            if (!SpeechFixture::speak(QString::fromUtf8(questions[i % std::size(questions)]), path, 0.2, 1.0))
                return std::vector<float>();
            parts << path;
            seconds += double(SpeechFixture::readSamples(path, 8000).size()) / 8000.0;
            ++i;
        }
        const QString all = dir.filePath(QStringLiteral("all.wav"));
        if (!SpeechFixture::concatenate(parts, all))
            return std::vector<float>();
        std::vector<float> out = SpeechFixture::readSamples(all, captureRate);
        out.resize(std::size_t(recordingSeconds * captureRate));
        return out;
    }();
    return samples;
}

void BM_TranscriberRealTimeFactor(benchmark::State& state) {
    const std::vector<float>& samples = recording();
    if (samples.empty() || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs flite, sox and the pocketsphinx-en-us model");
        return;
    }
    double totalSeconds = 0;
    qint64 totalWords = 0;
    for (auto _ : state) {
        PocketSphinxEngine engine;
        QMutex mutex;
        QStringList finals;
        std::promise<void> finished;
        engine.setHandlers(
            [&](const SpeechResult& result) {
                if (!result.isFinal)
                    return;
                QMutexLocker lock(&mutex);
                finals << result.text;
            },
            {});
        runTask(engine.prepare()); // loading the model is not decoding

        QElapsedTimer timer;
        timer.start();
        Resampler resampler(captureRate, SpeechSupport::engineSampleRate);
        const std::size_t block = captureRate / 10;
        for (std::size_t at = 0; at < samples.size(); at += block)
            engine.write(resampler.process(samples.data() + at, std::min(block, samples.size() - at)));
        // Block without polling: the decoder has the one core to itself.
        std::future<void> done = finished.get_future();
        engine.finishThroughEndOfInput([&] { finished.set_value(); });
        done.wait();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        totalSeconds += seconds;
        QMutexLocker lock(&mutex);
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        totalWords += finals.join(QLatin1Char(' ')).split(spaces, Qt::SkipEmptyParts).size();
    }
    const double iterations = double(state.iterations());
    state.counters["real_time_factor"] = totalSeconds / iterations / recordingSeconds;
    state.counters["words_per_second"] = double(totalWords) / totalSeconds;
    state.counters["words"] = double(totalWords) / iterations;
}
BENCHMARK(BM_TranscriberRealTimeFactor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

int main(int argc, char** argv) {
    // One core: the decoder thread inherits the affinity of the thread that starts it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof(one), &one);
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}

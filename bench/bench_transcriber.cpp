// The live transcriber's real-time factor and word error rate on recorded human speech, on
// one core, side by side with plain pocketsphinx_continuous on the same recording.
//
// The recording is the human speech of Debian's pocketsphinx-testdata (HumanSpeech.h):
// twelve utterances of five speakers, 50.9 s with the pauses. It goes through an
// AnalyzerTranscriber of the call side as the call capture delivers it: 48 kHz float in
// 100 ms buffers, each with its level. Each buffer is appended once the engine has decoded
// the one before, as happens live (a live call never builds a backlog), and the fake clock
// moves 100 ms with it, so pauses and turn ends fall where the audio puts them. The model
// is loaded before the clock starts.
//
// - rtf: wall-clock time from the first buffer until the last turn is handed over after
//   stop, over the recording's length (median of the iterations; _min and _max give the
//   spread). cpu_rtf is the process's CPU time over the same span.
// - wer: word error rate of the turns handed over against the transcripts.
// - plain_rtf, plain_wer: pocketsphinx_continuous with its default settings decoding the
//   same recording as a 16 kHz WAV file in the same run, between our iterations; its model
//   loading (timed on 0.5 s of silence) is subtracted. plain_tuned_* runs it with our
//   decoder settings.
// - ratio_to_plain: rtf over plain_rtf; overhead: rtf over plain_tuned_rtf, what the
//   transcriber adds to the decoder's own work.
// BM_TurnEnd measures how soon each turn of the recording is handed over once its speech
// has ended (see there).
// BM_AnswersPerTurn counts the answers the session asks for per interviewer turn (see there);
// BM_AnswersPerCloseTurn does so with the turns close together (see there).
//
//   build/bench/bench_transcriber         (pins itself to the core it starts on)
// Needs sox, pocketsphinx (pocketsphinx_continuous), pocketsphinx-en-us and
// pocketsphinx-testdata.

#include "BenchSupport.h"
#include "CannedReplies.h"
#include "CoachTestSeam.h"
#include "FakeClock.h"
#include "HumanSpeech.h"
#include "LogRecorder.h"
#include "PacedEngine.h"
#include "RealTranscriberPlatform.h"
#include "RunTask.h"
#include "ServiceFixture.h"
#include "StandInPlatform.h"

#include "audio/AnalyzerTranscriber.h"
#include "audio/AudioLevel.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/Clock.h"
#include "platform/Detach.h"
#include "platform/PocketSphinxDecoder.h"
#include "platform/PocketSphinxEngine.h"
#include "platform/SpeechSupport.h"
#include "store/SessionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int captureRate = 48000;
constexpr int blockFrames = captureRate / 10;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    QString heard;
};

// Hands the samples over in the call capture's buffers: 100 ms of 48 kHz mono each.
void forEachBuffer(const std::vector<float>& samples,
                   const std::function<void(const AudioBuffer&)>& deliver) {
    AudioBuffer buffer;
    buffer.sampleRate = captureRate;
    buffer.channels.resize(1);
    for (std::size_t at = 0; at < samples.size(); at += blockFrames) {
        const std::size_t count = std::min<std::size_t>(blockFrames, samples.size() - at);
        buffer.channels[0].assign(samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + count));
        buffer.frameLength = quint32(count);
        deliver(buffer);
    }
}

// One pass of the recording through a call-side transcriber, paced as a live call.
Run transcribe(const std::vector<float>& samples) {
    FakeClock clock;
    auto engine = std::make_shared<PocketSphinxEngine>(SpeechSupport::modelDirectory());
    auto transcriber =
        AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-US"), [engine](const QString&) {
            return std::make_unique<PacedEngine>(engine);
        });
    // As the session sets it up on the call side: it ends turns sooner and listens for pauses.
    transcriber->silenceToEndTurn = 0.9;
    transcriber->onPause = [](const QString&) {};
    QMutex mutex;
    QStringList turns;
    transcriber->onFinal = [&](const QString& text) {
        QMutexLocker lock(&mutex);
        turns << text;
    };
    runTask(transcriber->start());

    Run run;
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    forEachBuffer(samples, [&](const AudioBuffer& buffer) {
        transcriber->append(buffer, audioLevel(buffer));
        engine->waitUntilDecoded();
        clock.advance(100);
    });
    transcriber->stop();
    engine->waitUntilDecoded();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuBefore;
    QMutexLocker lock(&mutex);
    run.heard = turns.join(QLatin1Char(' '));
    return run;
}

// pocketsphinx_continuous on a WAV file, with extra settings: its wall and CPU seconds and
// what it printed. Negative seconds when it could not run.
Run plainDecoder(const QString& wav, const QStringList& settings) {
    const SpeechSupport::ModelFiles model = SpeechSupport::modelFiles(SpeechSupport::modelDirectory());
    QList<QByteArray> arguments{"pocketsphinx_continuous",
                                "-hmm",
                                model.acousticModel.toUtf8(),
                                "-lm",
                                model.languageModel.toUtf8(),
                                "-dict",
                                model.dictionary.toUtf8(),
                                "-infile",
                                wav.toUtf8(),
                                "-logfn",
                                "/dev/null"};
    for (const QString& setting : settings)
        arguments << setting.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    Run run;
    run.seconds = -1;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QByteArray printed;
    char chunk[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        printed.append(chunk, n);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return run;
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.heard = QString::fromUtf8(printed).simplified();
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_HumanSpeechRealTimeFactor(benchmark::State& state) {
    const HumanSpeech::Recording recording = HumanSpeech::recording(captureRate);
    const HumanSpeech::Recording fileRecording = HumanSpeech::recording(16000);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    const QString quiet = dir.filePath(QStringLiteral("quiet.wav"));
    if (recording.isEmpty() || fileRecording.isEmpty() || !SpeechSupport::isModelInstalled() ||
        !HumanSpeech::writeWav(fileRecording.samples, 16000, wav) ||
        !HumanSpeech::writeWav(std::vector<qint16>(8000, 0), 16000, quiet)) {
        state.SkipWithError("needs sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    std::vector<float> samples(recording.samples.size());
    std::transform(recording.samples.begin(), recording.samples.end(), samples.begin(),
                   [](qint16 s) { return float(s) / 32768.0f; });
    QStringList tuned;
    for (const auto& [name, value] : PocketSphinxDecoder::tuning())
        tuned << QString::fromLatin1(name) << QString::fromLatin1(value);

    const double length = recording.seconds();
    std::vector<double> rtf, cpuRtf, plainRtf, tunedRtf;
    double wer = 0, plainWer = 0, tunedWer = 0;
    for (auto _ : state) {
        const Run ours = transcribe(samples);
        state.SetIterationTime(ours.seconds);
        rtf.push_back(ours.seconds / length);
        cpuRtf.push_back(ours.cpuSeconds / length);
        wer = HumanSpeech::wordErrorRate(recording.said, ours.heard);

        const Run loading = plainDecoder(quiet, {});
        const Run plain = plainDecoder(wav, {});
        const Run tunedLoading = plainDecoder(quiet, tuned);
        const Run plainTuned = plainDecoder(wav, tuned);
        if (plain.seconds < 0 || loading.seconds < 0 || plainTuned.seconds < 0 || tunedLoading.seconds < 0) {
            state.SkipWithError("pocketsphinx_continuous did not run (package pocketsphinx)");
            return;
        }
        plainRtf.push_back((plain.seconds - loading.seconds) / length);
        tunedRtf.push_back((plainTuned.seconds - tunedLoading.seconds) / length);
        plainWer = HumanSpeech::wordErrorRate(recording.said, plain.heard);
        tunedWer = HumanSpeech::wordErrorRate(recording.said, plainTuned.heard);
        if (rtf.size() == 1)
            std::fprintf(stderr, "heard: %s\nplain: %s\n", qPrintable(ours.heard), qPrintable(plain.heard));
    }
    state.counters["seconds"] = length;
    state.counters["rtf"] = median(rtf);
    state.counters["rtf_min"] = *std::min_element(rtf.begin(), rtf.end());
    state.counters["rtf_max"] = *std::max_element(rtf.begin(), rtf.end());
    state.counters["cpu_rtf"] = median(cpuRtf);
    state.counters["wer"] = wer;
    state.counters["plain_rtf"] = median(plainRtf);
    state.counters["plain_rtf_min"] = *std::min_element(plainRtf.begin(), plainRtf.end());
    state.counters["plain_rtf_max"] = *std::max_element(plainRtf.begin(), plainRtf.end());
    state.counters["plain_wer"] = plainWer;
    state.counters["plain_tuned_rtf"] = median(tunedRtf);
    state.counters["plain_tuned_wer"] = tunedWer;
    state.counters["ratio_to_plain"] = median(rtf) / median(plainRtf);
    state.counters["overhead"] = median(rtf) / median(tunedRtf);
}
BENCHMARK(BM_HumanSpeechRealTimeFactor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The call-side engine as the transcriber had it before: the turn is handed over a quarter
// of a second after the engine has finalized it (unless a final result came while the turn
// was ending), a fixed wait for a final result that pocketsphinx has nearly always given
// already. The turn-end benchmark's baseline.
class FixedWaitEngine final : public SpeechEngine {
public:
    explicit FixedWaitEngine(std::shared_ptr<PocketSphinxEngine> engine)
        : m_paced(std::move(engine)) {}

    double sampleRate() const override { return m_paced.sampleRate(); }
    void setHandlers(ResultHandler onResult, FailureHandler onFailure) override {
        m_paced.setHandlers(std::move(onResult), std::move(onFailure));
    }
    QCoro::Task<void> prepare() override { return m_paced.prepare(); }
    void write(std::vector<qint16> samples) override { m_paced.write(std::move(samples)); }
    void finalize(Completion done) override {
        m_paced.finalize([done = std::move(done)] { Clock::instance().schedule(250, nullptr, done); });
    }
    void finishThroughEndOfInput(Completion done) override {
        m_paced.finishThroughEndOfInput(std::move(done));
    }

private:
    PacedEngine m_paced;
};

// The end of each turn on the recording, in live time: the fake clock, which moves 100 ms
// with each buffer as the capture's clock does, plus the real time spent since it last
// moved (the decoding and the hand-over of the buffer at hand). The clock moves in 10 ms
// steps, so that a timer fires within 10 ms of its time, as live.
struct TurnEnds {
    std::vector<double> endToFinalMs; // the last speech buffer to the turn's final text
    std::vector<double> addedMs;      // the level rule's end of turn to the final text
    double wer = 0;
    int turns = 0;
};

TurnEnds measureTurnEnds(const std::vector<float>& samples, const QString& said, bool fixedWait) {
    FakeClock clock;
    auto engine = std::make_shared<PocketSphinxEngine>(SpeechSupport::modelDirectory());
    auto transcriber =
        AnalyzerTranscriber::create(Speaker::them, QStringLiteral("en-US"),
                                    [engine, fixedWait](const QString&) -> std::unique_ptr<SpeechEngine> {
                                        if (fixedWait)
                                            return std::make_unique<FixedWaitEngine>(engine);
                                        return std::make_unique<PacedEngine>(engine);
                                    });
    const double silenceToEndTurn = 0.9; // as the session sets it on the call side
    transcriber->silenceToEndTurn = silenceToEndTurn;
    transcriber->onPause = [](const QString&) {};

    QElapsedTimer wall;
    wall.start();
    std::atomic<qint64> clockMs{0};
    std::atomic<qint64> movedAtNs{0};
    auto liveMs = [&] { return double(clockMs) + double(wall.nsecsElapsed() - movedAtNs) / 1e6; };
    QMutex mutex;
    QStringList turns;
    std::vector<double> finals;
    transcriber->onFinal = [&](const QString& text) {
        const double at = liveMs();
        QMutexLocker lock(&mutex);
        turns << text;
        finals.push_back(at);
    };
    runTask(transcriber->start());

    // The level rule, replayed: when speech last ended, and when each turn ended.
    struct Ending {
        double speechEndMs;
        double turnEndMs;
    };
    std::vector<Ending> endings;
    double lastSpeechMs = -1;
    forEachBuffer(samples, [&](const AudioBuffer& buffer) {
        const float level = audioLevel(buffer);
        const double now = double(clockMs);
        if (level >= transcriber->speechThreshold) {
            lastSpeechMs = now;
        } else if (lastSpeechMs >= 0 && now - lastSpeechMs > silenceToEndTurn * 1000) {
            endings.push_back({lastSpeechMs, now});
            lastSpeechMs = -1;
        }
        transcriber->append(buffer, level);
        engine->waitUntilDecoded();
        for (int step = 0; step < 10; ++step) {
            clockMs += 10;
            movedAtNs = wall.nsecsElapsed();
            clock.advance(10);
        }
    });
    transcriber->stop();
    engine->waitUntilDecoded();
    for (int step = 0; step < 50; ++step)
        clock.advance(10);

    TurnEnds result;
    QMutexLocker lock(&mutex);
    result.wer = HumanSpeech::wordErrorRate(said, turns.join(QLatin1Char(' ')));
    // Each turn end is matched with the first final text after it.
    std::size_t next = 0;
    for (const Ending& ending : endings) {
        while (next < finals.size() && finals[next] < ending.turnEndMs)
            ++next;
        if (next == finals.size())
            break;
        result.endToFinalMs.push_back(finals[next] - ending.speechEndMs);
        result.addedMs.push_back(finals[next] - ending.turnEndMs);
        ++next;
    }
    result.turns = int(result.addedMs.size());
    return result;
}

// From the end of speech to the turn's final text, on the recording of human speech, on one
// core: the call side's transcriber as it is (arg 1) and with the fixed quarter-second wait
// it had before (arg 0), in the same run.
// - end_to_final_ms, _max: from the last speech buffer to the final text, median and largest
//   over every turn of every iteration. It holds the level rule's own wait: 0.9 s of quiet,
//   which with 100 ms buffers ends the turn 1.0 s after the last speech buffer.
// - added_ms, _max: what the transcriber adds to that wait, from the buffer that ends the
//   turn to the final text.
// - wer: the word error rate of the turns handed over (no word may be lost by handing over
//   sooner).
void BM_TurnEnd(benchmark::State& state) {
    const bool fixedWait = state.range(0) == 0;
    const HumanSpeech::Recording recording = HumanSpeech::recording(captureRate);
    if (recording.isEmpty() || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    std::vector<float> samples(recording.samples.size());
    std::transform(recording.samples.begin(), recording.samples.end(), samples.begin(),
                   [](qint16 s) { return float(s) / 32768.0f; });
    std::vector<double> endToFinal, added;
    double wer = 0;
    int turns = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TurnEnds run = measureTurnEnds(samples, recording.said, fixedWait);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        endToFinal.insert(endToFinal.end(), run.endToFinalMs.begin(), run.endToFinalMs.end());
        added.insert(added.end(), run.addedMs.begin(), run.addedMs.end());
        wer = run.wer;
        turns = run.turns;
    }
    if (added.empty()) {
        state.SkipWithError("no turn ended");
        return;
    }
    state.SetLabel(fixedWait ? "baseline: fixed 250 ms hand-over wait"
                             : "hand-over when the engine has finalized");
    state.counters["turns"] = turns;
    state.counters["end_to_final_ms"] = median(endToFinal);
    state.counters["end_to_final_ms_max"] = *std::max_element(endToFinal.begin(), endToFinal.end());
    state.counters["added_ms"] = median(added);
    state.counters["added_ms_max"] = *std::max_element(added.begin(), added.end());
    state.counters["wer"] = wer;
}
BENCHMARK(BM_TurnEnd)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

struct TurnAnswers {
    // Answer requests during each turn and the quiet after it.
    std::vector<int> requests;
    int pauses = 0;   // answers started at a pause
    int turnEnds = 0; // answers started at a turn's end
    QString heard;    // the interviewers' saved turns
    // Live only: from the end of each turn's recording (its last buffer delivered) to its
    // first answer request, in milliseconds of real time.
    std::vector<double> firstAnswerMs;
};

// One live session on the real transcribers, the turns played into the call audio one by
// one as the call capture delivers them: 0.5 s of quiet, the recording, 2 s of quiet (the
// turn ends after 0.9 s), in 100 ms buffers while the fake clock moves 100 ms with each;
// then 9 s pass without audio, so that the next turn starts a question of its own rather
// than continuing this one. With onsets, turn i + 1 starts onsets[i] seconds after turn i
// started instead (or 1.5 s after its end, when that is later), the quiet between them played
// as audio, and 2 s of quiet follow the last. Live, a buffer comes every 100 ms of real time
// whether or not the engine has decoded the one before, as the capture delivers them; paced,
// each comes once the engine has decoded the one before (the engine never lags behind the
// audio).
TurnAnswers answerTurns(const std::vector<std::vector<float>>& turns, bool live,
                        const std::vector<double>& onsets = {}) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    CannedReplies::answers(fixture.service(), 1);
    FakeClock clock;
    SessionStore::shared().setFolder(SessionStore::shared().folder());
    LogRecorder log;

    auto owned = std::make_unique<RealTranscriberPlatform>();
    RealTranscriberPlatform* platform = owned.get();
    TurnAnswers result;
    {
        SessionModel model(std::move(owned));
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::live;
        setup.english = SessionSetup::English::american;
        model.coach().setSetup(setup);
        model.clear();
        QCoro::waitFor(model.start());
        if (!model.isRunning())
            return result;
        QElapsedTimer wall;
        wall.start();
        qint64 due = 0;
        std::optional<qint64> firstAnswerAt;
        QObject::connect(&fixture.service(), &FakeService::requestReceived, &fixture.service(),
                         [&](const FakeRequest& request) {
                             if (request.path == QLatin1String("/api/answer") && !firstAnswerAt)
                                 firstAnswerAt = wall.elapsed();
                         });
        const auto step = [&] {
            if (live) {
                due += 100;
                while (wall.elapsed() < due)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(due - wall.elapsed()));
            } else {
                platform->waitUntilDecoded();
            }
            clock.advance(100);
            BenchSupport::processPending();
        };
        const std::vector<float> quiet(std::size_t(captureRate / 2), 0.0f);
        const std::vector<float> after(std::size_t(captureRate * 2), 0.0f);
        for (std::size_t index = 0; index < turns.size(); ++index) {
            const std::vector<float>& turn = turns.at(index);
            const qsizetype before = fixture.service().count("POST", "/api/answer");
            firstAnswerAt.reset();
            qint64 spokenAt = 0;
            const std::vector<float> between = [&] {
                if (onsets.empty() || index + 1 == turns.size())
                    return after;
                const double length = double(turn.size()) / captureRate;
                const double next = std::max(onsets.at(index), length + 1.5);
                return std::vector<float>(std::size_t((next - length) * captureRate), 0.0f);
            }();
            const bool leadIn = onsets.empty() || index == 0;
            for (const std::vector<float>* part : {&quiet, &turn, &between}) {
                if (part == &quiet && !leadIn)
                    continue;
                forEachBuffer(*part, [&](const AudioBuffer& buffer) {
                    platform->call.deliver(buffer);
                    step();
                });
                if (part == &turn)
                    spokenAt = wall.elapsed();
            }
            if (onsets.empty() || index + 1 == turns.size()) {
                // The turn's last text is handed over and its answer, if any, streamed to the end.
                platform->waitUntilDecoded();
                BenchSupport::processPending();
                BenchSupport::waitUntil([&model] { return !CoachTestSeam(model.coach()).isGenerating(); });
                for (int i = 0; i < 90; ++i) {
                    clock.advance(100);
                    BenchSupport::processPending();
                }
                due = wall.elapsed();
            }
            if (live && firstAnswerAt)
                result.firstAnswerMs.push_back(double(*firstAnswerAt - spokenAt));
            result.requests.push_back(int(fixture.service().count("POST", "/api/answer") - before));
        }
        BenchSupport::waitUntil([&model] { return !CoachTestSeam(model.coach()).isGenerating(); });
        model.stop();
        clock.advance(SessionModel::stopWaitMs);
        BenchSupport::processPending();
        QStringList panel;
        for (const Segment& segment : model.segments())
            if (segment.speaker == Speaker::them)
                panel << segment.text;
        result.heard = panel.join(QLatin1Char(' '));
    }
    result.pauses = int(log.startingWith(QStringLiteral("coach: answering (pause)")).size());
    result.turnEnds = int(log.startingWith(QStringLiteral("coach: answering (turn end)")).size());
    return result;
}

// The first `count` LibriVox sentences of the recording (HumanSpeech.h) as call audio, one
// turn each, with what was said in them; fewer where sox or the recording is missing.
void librivoxTurns(std::size_t count, std::vector<std::vector<float>>& turns, QStringList& said) {
    for (const HumanSpeech::Utterance& utterance : HumanSpeech::utterances()) {
        if (turns.size() == count)
            return;
        if (!utterance.file.startsWith(QLatin1String("librivox/")))
            continue;
        const std::vector<qint16> samples =
            HumanSpeech::readSamples(QDir(HumanSpeech::testData).filePath(utterance.file), captureRate);
        if (samples.empty())
            return;
        std::vector<float> turn(samples.size());
        std::transform(samples.begin(), samples.end(), turn.begin(),
                       [](qint16 s) { return float(s) / 32768.0f; });
        turns.push_back(std::move(turn));
        said << utterance.said;
    }
}

// Answer requests per interviewer turn on recorded human speech, through the real session
// engine and the real call-side transcriber (pocketsphinx): each of the five LibriVox
// sentences of the recording (8 to 21 words, HumanSpeech.h) is one turn of the
// interviewers. Every sentence is a question by the coach's rule (6 words or more), so each
// turn should bring exactly one answer: the one started at its pause (10 words or more) or
// at its end. Arg 1 plays the turns live (a buffer every 100 ms of real time, the engine
// decoding alongside as it can, which is how the call capture feeds it); arg 0 paced (each
// buffer once the engine has decoded the one before), where the engine never lags.
// - answers_per_turn: answer requests over turns, all iterations (goal 1.00); _max the most
//   any turn brought.
// - turns_answered_twice: turns with more than one request, per iteration.
// - pause_answers, turn_end_answers: the triggers of the requests, per iteration.
// - wer: the word error rate of the interviewers' saved turns against the sentences.
// - first_answer_ms, _max (live only): from the end of a turn's recording (which holds some
//   quiet of its own) to its first answer request, median and largest over every turn of
//   every iteration: the level rule's wait for a pause (0.6 s after the last speech buffer) or
//   a turn's end, and whatever the engine makes it wait beyond that.
// The answers come from the loopback fake service at once; the microphone is silent.
void BM_AnswersPerTurn(benchmark::State& state) {
    const bool live = state.range(0) == 1;
    std::vector<std::vector<float>> turns;
    QStringList said;
    librivoxTurns(5, turns, said);
    if (turns.size() != 5 || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    int requests = 0, most = 0, twice = 0, pauses = 0, turnEnds = 0, played = 0;
    double wer = 0;
    std::vector<double> firstAnswer;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TurnAnswers run = answerTurns(turns, live);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (run.requests.size() != turns.size()) {
            state.SkipWithError("the session did not start");
            return;
        }
        for (int count : run.requests) {
            requests += count;
            most = std::max(most, count);
            twice += count > 1 ? 1 : 0;
        }
        played += int(run.requests.size());
        firstAnswer.insert(firstAnswer.end(), run.firstAnswerMs.begin(), run.firstAnswerMs.end());
        pauses += run.pauses;
        turnEnds += run.turnEnds;
        wer = HumanSpeech::wordErrorRate(said.join(QLatin1Char(' ')), run.heard);
        QStringList counts;
        for (int count : run.requests)
            counts << QString::number(count);
        std::fprintf(stderr, "answers per turn: %s\nheard: %s\n", qPrintable(counts.join(QLatin1Char(' '))),
                     qPrintable(run.heard));
    }
    const double iterations = double(state.iterations());
    state.counters["turns"] = double(turns.size());
    state.counters["answers_per_turn"] = double(requests) / double(played);
    state.counters["answers_per_turn_max"] = most;
    state.counters["turns_answered_twice"] = double(twice) / iterations;
    state.counters["pause_answers"] = double(pauses) / iterations;
    state.counters["turn_end_answers"] = double(turnEnds) / iterations;
    state.counters["wer"] = wer;
    if (!firstAnswer.empty()) {
        state.counters["first_answer_ms"] = median(firstAnswer);
        state.counters["first_answer_ms_max"] = *std::max_element(firstAnswer.begin(), firstAnswer.end());
    }
    state.SetLabel(live ? "live: a buffer every 100 ms" : "paced: each buffer once the last is decoded");
}
BENCHMARK(BM_AnswersPerTurn)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A machine on which the call-side recognizer decodes at `pace` seconds of audio a second.
class SlowRecognizerPlatform final : public StandInPlatform {
public:
    explicit SlowRecognizerPlatform(double pace)
        : m_pace(pace) {}
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override {
        auto engine = std::make_shared<PocketSphinxEngine>(SpeechSupport::modelDirectory());
        engine->setPace(m_pace);
        auto transcriber = AnalyzerTranscriber::create(
            speaker, localeId, [engine](const QString&) { return std::make_unique<PacedEngine>(engine); });
        if (silenceToEndTurn)
            transcriber->silenceToEndTurn = *silenceToEndTurn;
        return transcriber;
    }

private:
    const double m_pace;
};

struct StopWords {
    QString atFixedWait; // the interviewers' transcript 1.5 s after the stop
    QString saved;       // what the stop saved
    double stopSeconds = 0;
    QString status;
};

// One live session: the turns played into the call audio live (a 100 ms buffer every 100 ms of
// real time, the fake clock moving with it), 1 s of quiet between them and after the last;
// then Stop, the fake clock moving with real time until the stop has saved.
StopWords stopBehind(const std::vector<std::vector<float>>& turns, double pace) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    FakeClock clock;
    SessionStore::shared().setFolder(SessionStore::shared().folder());
    StopWords result;
    auto owned = std::make_unique<SlowRecognizerPlatform>(pace);
    SlowRecognizerPlatform* platform = owned.get();
    {
        SessionModel model(std::move(owned));
        SessionSetup setup;
        setup.kind = SessionSetup::Kind::live;
        setup.english = SessionSetup::English::american;
        model.coach().setSetup(setup);
        model.clear();
        QCoro::waitFor(model.start());
        if (!model.isRunning())
            return result;
        QElapsedTimer wall;
        wall.start();
        qint64 due = 0;
        const auto step = [&] {
            due += 100;
            while (wall.elapsed() < due)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(due - wall.elapsed()));
            clock.advance(100);
            BenchSupport::processPending();
        };
        const std::vector<float> quiet(std::size_t(captureRate), 0.0f);
        for (const std::vector<float>& turn : turns)
            for (const std::vector<float>* part : {&turn, &quiet})
                forEachBuffer(*part, [&](const AudioBuffer& buffer) {
                    platform->call.deliver(buffer);
                    step();
                });
        const auto interviewers = [&model] {
            QStringList panel;
            for (const Segment& segment : model.segments())
                if (segment.speaker == Speaker::them)
                    panel << segment.text;
            return panel.join(QLatin1Char(' '));
        };
        const qint64 stoppedAt = wall.elapsed();
        detach(&model, model.stop());
        for (qint64 waited = 0; model.isStopping(); waited += 100) {
            step();
            if (waited + 100 == SessionModel::stopWaitMs)
                result.atFixedWait = interviewers();
        }
        result.stopSeconds = double(wall.elapsed() - stoppedAt) / 1000.0;
        result.saved = interviewers();
        result.status = model.status();
    }
    return result;
}

// The words a stop saves when the recognizer is behind: the first four LibriVox sentences of
// the recording (HumanSpeech.h, 49 words, 26 s with the quiet) played live as the
// interviewers' turns, 1 s apart, then Stop 1 s after the last. Arg 50 holds the recognizer
// to half real time (0.5 s of audio a second): it is some 13 s behind at the stop. Arg 0
// leaves it as fast as it runs, for comparison.
// - saved_recall: the share of the words said that the saved transcript holds, saved_wer
//   its word error rate (goal: those of Arg 0).
// - fixed_wait_recall: the same of the transcript as it stood 1.5 s after the stop: what a
//   stop that saves after a fixed 1.5 s (main at 206f6c0) saves.
// - stop_s: from Stop until the session was saved.
void BM_WordsSavedAtStop(benchmark::State& state) {
    const double pace = double(state.range(0)) / 100.0;
    std::vector<std::vector<float>> turns;
    QStringList said;
    librivoxTurns(4, turns, said);
    if (turns.size() != 4 || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    const QString all = said.join(QLatin1Char(' '));
    const auto recall = [&all](const QString& heard) {
        const QStringList expected = HumanSpeech::words(all);
        QStringList left = HumanSpeech::words(heard);
        int found = 0;
        for (const QString& word : expected)
            if (left.removeOne(word))
                ++found;
        return expected.isEmpty() ? 0.0 : double(found) / double(expected.size());
    };
    double saved = 0, fixed = 0, wer = 0, stopSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const StopWords run = stopBehind(turns, pace);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        saved += recall(run.saved);
        fixed += recall(run.atFixedWait);
        wer += HumanSpeech::wordErrorRate(all, run.saved);
        stopSeconds += run.stopSeconds;
        std::fprintf(stderr, "status: %s\nsaved: %s\nat 1.5 s: %s\n", qPrintable(run.status),
                     qPrintable(run.saved), qPrintable(run.atFixedWait));
    }
    const double iterations = double(state.iterations());
    state.counters["saved_recall"] = saved / iterations;
    state.counters["fixed_wait_recall"] = fixed / iterations;
    state.counters["saved_wer"] = wer / iterations;
    state.counters["stop_s"] = stopSeconds / iterations;
    state.SetLabel(pace > 0 ? "recognizer held to the pace" : "recognizer unheld");
}
BENCHMARK(BM_WordsSavedAtStop)
    ->Arg(50)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Answer requests per interviewer turn with the turns close together: the five LibriVox
// sentences as in BM_AnswersPerTurn, with a time drawn evenly from 6 to 9 s between one and
// the next, the quiet between them played as audio. The first argument is 1 live, 0 paced,
// as in BM_AnswersPerTurn. The second says what the drawn time spans: 0 from the start of
// one sentence to the start of the next (at least 1.5 s after its end: the longest sentence
// lasts 7.1 s), so that a turn's pause can come within the 8 s continuation window of the
// turn before while its end comes after it; 1 the quiet from the end of one to the start of
// the next. Iteration i draws its times with the seed i, so every build sees the same
// sessions. Five iterations, or KESTROVA_BENCH_DRAWS.
// - answers_per_turn: answer requests over turns, all iterations (goal 1.00);
//   answers_per_turn_worst the highest of any one iteration; _max the most any turn brought.
// - turns_answered_twice: turns with more than one request, per iteration.
// - wer: word error rate of the interviewers' saved turns, all iterations.
// Each iteration's counts and times go to stderr.
void BM_AnswersPerCloseTurn(benchmark::State& state) {
    const bool live = state.range(0) == 1;
    const bool quietBetween = state.range(1) == 1;
    std::vector<std::vector<float>> turns;
    QStringList said;
    librivoxTurns(5, turns, said);
    if (turns.size() != 5 || !SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs sox, pocketsphinx-en-us and pocketsphinx-testdata");
        return;
    }
    int requests = 0, most = 0, twice = 0, played = 0;
    double worst = 0;
    QStringList heard, reference;
    unsigned seed = 0;
    for (auto _ : state) {
        std::mt19937 random(seed++);
        std::uniform_real_distribution<double> draw(6.0, 9.0);
        std::vector<double> onsets;
        for (std::size_t i = 0; i + 1 < turns.size(); ++i)
            onsets.push_back(draw(random) + (quietBetween ? double(turns.at(i).size()) / captureRate : 0.0));
        QElapsedTimer timer;
        timer.start();
        const TurnAnswers run = answerTurns(turns, live, onsets);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (run.requests.size() != turns.size()) {
            state.SkipWithError("the session did not start");
            return;
        }
        int runRequests = 0;
        for (int count : run.requests) {
            runRequests += count;
            most = std::max(most, count);
            twice += count > 1 ? 1 : 0;
        }
        requests += runRequests;
        played += int(run.requests.size());
        worst = std::max(worst, double(runRequests) / double(run.requests.size()));
        heard << run.heard;
        reference << said.join(QLatin1Char(' '));
        QStringList counts, times;
        for (int count : run.requests)
            counts << QString::number(count);
        for (double onset : onsets)
            times << QString::number(onset, 'f', 2);
        std::fprintf(stderr, "onsets %s s: answers per turn %s\nheard: %s\n", qPrintable(times.join(' ')),
                     qPrintable(counts.join(' ')), qPrintable(run.heard));
    }
    state.counters["turns"] = double(turns.size());
    state.counters["answers_per_turn"] = double(requests) / double(played);
    state.counters["answers_per_turn_worst"] = worst;
    state.counters["answers_per_turn_max"] = most;
    state.counters["turns_answered_twice"] = double(twice) / double(state.iterations());
    state.counters["wer"] = HumanSpeech::wordErrorRate(reference.join(' '), heard.join(' '));
    const QString label = QStringLiteral("%1, 6-9 s %2")
                              .arg(live ? QStringLiteral("live: a buffer every 100 ms")
                                        : QStringLiteral("paced: each buffer once the last is decoded"),
                                   quietBetween ? QStringLiteral("of quiet between turns")
                                                : QStringLiteral("from turn start to turn start"));
    state.SetLabel(label.toStdString());
}
int closeTurnDraws() {
    bool ok = false;
    const int draws = qEnvironmentVariableIntValue("KESTROVA_BENCH_DRAWS", &ok);
    return ok && draws > 0 ? draws : 5;
}

BENCHMARK(BM_AnswersPerCloseTurn)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(closeTurnDraws());

} // namespace

int main(int argc, char** argv) {
    // One core: the decoder thread and pocketsphinx_continuous inherit the affinity.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    sched_setaffinity(0, sizeof(one), &one);
    // The session benchmark needs the application's private folders and names.
    return BenchSupport::runWithApplication(argc, argv);
}

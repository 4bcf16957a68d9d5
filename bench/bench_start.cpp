// From "Start session" to listening, with the real speech engine: the time a live session
// (two recognizers) and a mock interview (one) take from SessionModel::start() until they
// run, on the machine's pocketsphinx model.
//
// The session is the real SessionModel and its transcribers the real AnalyzerTranscriber on
// pocketsphinx, as SystemSessionPlatform makes them; the captures are stand-ins, the
// permissions are granted and the service is the loopback fake. Each iteration starts from
// nothing loaded: the session before has stopped and let its decoders go.
//
// - check_s 0: Start without a sound check before it, so the recognizers load at Start (one
//   after the other: pocketsphinx loads one decoder at a time). This is how every start
//   went before the sound check loaded them ahead, the baseline.
// - check_s 1 and 4: the wizard's sound check runs that long before Start (the user watches
//   the meters, then presses Start); the recognizers load meanwhile.
// Reported: start_to_listening_ms (median, min, max over the iterations).
//
//   taskset -c 6 build/bench/bench_start
// Needs pocketsphinx-en-us.

#include "BenchSupport.h"
#include "ServiceFixture.h"
#include "StandInPlatform.h"
#include "TestEnv.h"

#include "audio/AnalyzerTranscriber.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"
#include "platform/PocketSphinxDecoder.h"
#include "platform/SpeechSupport.h"
#include "store/SessionStore.h"

#include <QElapsedTimer>
#include <QThread>
#include <benchmark/benchmark.h>

namespace {

// The machine as the session sees it: the real transcribers and their loading ahead, as
// SystemSessionPlatform has them.
class RealEnginePlatform final : public StandInPlatform {
public:
    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override {
        auto transcriber = AnalyzerTranscriber::create(speaker, localeId);
        if (silenceToEndTurn)
            transcriber->silenceToEndTurn = *silenceToEndTurn;
        return transcriber;
    }
    void prepareTranscribers(int count) override {
        PocketSphinxDecoder::preload(SpeechSupport::modelDirectory(), count);
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Lets the event loop run for ms of real time.
void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void BM_StartToListening(benchmark::State& state) {
    const bool live = state.range(0) == 1;
    const int checkSeconds = int(state.range(1));
    if (!SpeechSupport::isModelInstalled()) {
        state.SkipWithError("needs pocketsphinx-en-us");
        return;
    }
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    SessionStore::shared().setFolder(SessionStore::shared().folder());
    SessionModel model(std::make_unique<RealEnginePlatform>());
    SessionSetup setup;
    setup.kind = live ? SessionSetup::Kind::live : SessionSetup::Kind::mock;
    setup.questionSource = SessionSetup::QuestionSource::list;
    setup.questionsText = QStringLiteral("Why this role?");
    setup.readQuestionsAloud = false;
    model.coach().setSetup(setup);

    std::vector<double> ms;
    for (auto _ : state) {
        model.clear();
        if (checkSeconds > 0) {
            QCoro::waitFor(model.startSoundCheck(live));
            runFor(checkSeconds * 1000);
            QCoro::waitFor(model.stopSoundCheck());
        }
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(model.start());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!model.isRunning()) {
            state.SkipWithError(qPrintable(QStringLiteral("the session did not start: ") + model.status()));
            return;
        }
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1000);
        QCoro::waitFor(model.stop());
        // The stopped transcribers let their decoders go; wait until they have.
        runFor(500);
        BenchSupport::processPending();
    }
    state.SetLabel(std::string(live ? "live" : "mock") +
                   (checkSeconds > 0 ? ", Start after a sound check of " + std::to_string(checkSeconds) + " s"
                                     : ", Start without a sound check (baseline)"));
    state.counters["start_to_listening_ms"] = median(ms);
    state.counters["start_to_listening_ms_min"] = *std::min_element(ms.begin(), ms.end());
    state.counters["start_to_listening_ms_max"] = *std::max_element(ms.begin(), ms.end());
}
BENCHMARK(BM_StartToListening)
    ->ArgNames({"live", "check_s"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 4})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return BenchSupport::runWithApplication(argc, argv);
}

// The coach's own delay between the interviewers finishing a question and the answer request
// reaching the service: from the final text handed to Coach::turnEnded until the loopback
// fake service has read the whole "api/answer" request. The fake answers at once, so no
// answer is still streaming when the next question comes. The history is full (40 turns)
// and the session has earlier answers, as an hour into an interview.
//
// Reports the median and the 99th percentile of the samples in microseconds. The target is
// under 2 ms on one core: run it pinned, e.g. taskset -c 0 build/bench/bench_coach.

#include "BenchSupport.h"
#include "CoachTestSeam.h"
#include "FakeService.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/AnswerProvider.h"
#include "engine/AnswerStream.h"
#include "engine/Coach.h"

#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using BenchSupport::reportSamples;
using BenchSupport::timedSamples;
using BenchSupport::waitUntil;

// Questions that share no words with their neighbours, so none is taken for a repeat.
QString question(int i) {
    static const char* topics[] = {"billing migration", "on-call rotation", "hiring process",
                                   "release pipeline",  "customer outage",  "design review",
                                   "mobile rewrite",    "data warehouse",   "security audit"};
    return QStringLiteral("Tell me how you handled the %1 during quarter %2 last year?")
        .arg(QString::fromLatin1(topics[i % 9]))
        .arg(i);
}

void BM_QuestionToAnswerRequest(benchmark::State& state) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    FakeService& service = fixture.service();
    service.on("POST", "/api/answer",
               FakeReply::raw(200, "In my last role I owned that work from start to finish."));

    Coach coach;
    SessionSetup setup;
    setup.roleTitle = QStringLiteral("Staff Engineer");
    coach.setSetup(setup);
    coach.setSessionStarted(QDateTime::currentDateTimeUtc());

    bool received = false;
    QObject::connect(&service, &FakeService::requestReceived, &coach,
                     [&received](const FakeRequest& request) {
                         if (request.path == QLatin1String("/api/answer"))
                             received = true;
                     });

    int turn = 0;
    auto askAndAnswer = [&]() -> double {
        // The user answered the previous question: the next interviewer turn is a new question.
        coach.turnEnded(Speaker::me,
                        QStringLiteral("So what I did first was to look at number %1.").arg(turn));
        const QString text = question(turn++);
        received = false;
        const auto start = std::chrono::steady_clock::now();
        coach.turnEnded(Speaker::them, text);
        waitUntil([&received] { return received; });
        const auto end = std::chrono::steady_clock::now();
        waitUntil([&coach] { return !CoachTestSeam(coach).isGenerating(); });
        return std::chrono::duration<double>(end - start).count();
    };

    // Warm up: the connection to the service, a full history and a few logged answers.
    for (int i = 0; i < 25; ++i)
        askAndAnswer();

    const std::vector<double> samples = timedSamples(state, askAndAnswer);

    reportSamples(state, samples);
    state.counters["history"] = double(CoachTestSeam(coach).history().size());
}
BENCHMARK(BM_QuestionToAnswerRequest)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The same without the network: from the final text to the request handed to the answer
// source, which here answers each request at once with one word.
class InstantProvider : public AnswerProvider {
public:
    QString name() const override { return QStringLiteral("instant"); }
    std::unique_ptr<AnswerStream> stream(const AnswerRequest& request) override {
        handedOver = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(request.question.size());
        auto stream = std::make_unique<AnswerStream>();
        QPointer<AnswerStream> target(stream.get());
        QMetaObject::invokeMethod(
            stream.get(),
            [target] {
                if (target)
                    target->deliver(QStringLiteral("Sure."));
                if (target)
                    target->finish();
            },
            Qt::QueuedConnection);
        return stream;
    }
    std::chrono::steady_clock::time_point handedOver;
};

void BM_QuestionToProvider(benchmark::State& state) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    Coach coach;
    auto provider = std::make_shared<InstantProvider>();
    coach.setProvider(provider);
    coach.setSessionStarted(QDateTime::currentDateTimeUtc());

    int turn = 0;
    auto askAndAnswer = [&]() -> double {
        coach.turnEnded(Speaker::me,
                        QStringLiteral("So what I did first was to look at number %1.").arg(turn));
        const QString text = question(turn++);
        const auto start = std::chrono::steady_clock::now();
        coach.turnEnded(Speaker::them, text);
        const double seconds = std::chrono::duration<double>(provider->handedOver - start).count();
        waitUntil([&coach] { return !CoachTestSeam(coach).isGenerating(); });
        return seconds;
    };
    for (int i = 0; i < 25; ++i)
        askAndAnswer();

    const std::vector<double> samples = timedSamples(state, askAndAnswer);
    reportSamples(state, samples);
}
BENCHMARK(BM_QuestionToProvider)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return BenchSupport::runWithApplication(argc, argv);
}

// The delay between the interviewers finishing a question and the answer request reaching
// the service, in a running live session: from the call transcriber's final text, raised on
// a worker thread as the transcribers raise it, through the hop to the main thread, the
// session and the coach, until the loopback fake service has read the whole "api/answer"
// request. The transcribers are fakes (the recognizer's own time is bench_transcriber's);
// the fake service answers at once, so no answer is still streaming when the next question
// comes. The history is full (40 turns) and the session has earlier answers, as an hour
// into an interview. The waits delete what the session releases with deleteLater(), as the
// application's event loop does.
//
// Reports the median, the 99th percentile and the largest of the samples in microseconds.
// The target is under 2 ms on one core: run it pinned, e.g. taskset -c 0 build/bench/bench_coach.
// BM_QuestionToProvider is the coach alone, from Coach::turnEnded to the answer source.

#include "BenchSupport.h"
#include "CoachTestSeam.h"
#include "FakeService.h"
#include "FakeSessionPlatform.h"
#include "ServiceFixture.h"
#include "TestEnv.h"

#include "engine/AnswerProvider.h"
#include "engine/AnswerStream.h"
#include "engine/Coach.h"
#include "engine/SessionModel.h"

#include <QEventLoop>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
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

// A thread that runs one task at a time for the main thread, as a transcriber's worker
// raises its results.
class Worker {
public:
    Worker()
        : m_thread([this] { run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Runs task on the worker and returns at once.
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(m_mutex);
            m_task = std::move(task);
        }
        m_wake.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_closed || m_task; });
                if (m_closed)
                    return;
                task = std::move(m_task);
                m_task = nullptr;
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_task;
    bool m_closed = false;
    std::thread m_thread;
};

void BM_QuestionToAnswerRequest(benchmark::State& state) {
    TestEnv::reset();
    ServiceFixture fixture;
    fixture.signIn();
    FakeService& service = fixture.service();
    service.on("POST", "/api/answer",
               FakeReply::raw(200, "In my last role I owned that work from start to finish."));

    auto owned = std::make_unique<FakeSessionPlatform>();
    FakeSessionPlatform* platform = owned.get();
    SessionModel model(std::move(owned));
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleTitle = QStringLiteral("Staff Engineer");
    model.coach().setSetup(setup);
    QCoro::waitFor(model.start());
    if (!model.isRunning()) {
        state.SkipWithError(qPrintable(QStringLiteral("the session did not start: ") + model.status()));
        return;
    }
    FakeTranscriber& them = *platform->transcriber(Speaker::them);
    FakeTranscriber& me = *platform->transcriber(Speaker::me);

    std::atomic<bool> received = false;
    QObject::connect(&service, &FakeService::requestReceived, &model.coach(),
                     [&received](const FakeRequest& request) {
                         if (request.path == QLatin1String("/api/answer"))
                             received = true;
                     });

    Worker worker;
    int turn = 0;
    auto askAndAnswer = [&]() -> double {
        // The user answered the previous question: the next interviewer turn is a new question.
        const QString answer = QStringLiteral("So what I did first was to look at number %1.").arg(turn);
        bool answered = false;
        worker.post([&] { me.final(answer); });
        BenchSupport::waitUntil([&] {
            answered =
                CoachTestSeam(model.coach()).history().size() > 0 &&
                CoachTestSeam(model.coach()).history().constLast().text.contains(QString::number(turn));
            return answered;
        });
        const QString text = question(turn++);
        received = false;
        std::chrono::steady_clock::time_point start;
        std::atomic<bool> raised = false;
        worker.post([&] {
            start = std::chrono::steady_clock::now();
            them.final(text);
            raised = true;
        });
        BenchSupport::waitUntil([&] { return received.load(); });
        const auto end = std::chrono::steady_clock::now();
        BenchSupport::waitUntil([&] { return raised && !CoachTestSeam(model.coach()).isGenerating(); });
        return std::chrono::duration<double>(end - start).count();
    };

    // Warm up: the connection to the service, a full history and a few logged answers.
    for (int i = 0; i < 25; ++i)
        askAndAnswer();

    const std::vector<double> samples = timedSamples(state, askAndAnswer);

    reportSamples(state, samples);
    state.counters["history"] = double(CoachTestSeam(model.coach()).history().size());
    model.stop();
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

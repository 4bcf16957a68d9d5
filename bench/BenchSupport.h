#pragma once

// What the benchmark programs share: their main, and the sampling of manually timed
// iterations.

#include "TestEnv.h"

#include "platform/Detach.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace BenchSupport {

// How many saved sessions the store benchmarks fill their folder with:
// KESTROVA_BENCH_SESSIONS, 1,000 when unset.
inline int sessionCount() {
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KESTROVA_BENCH_SESSIONS", &ok);
    return ok && count > 0 ? count : 1000;
}

// A field of /proc/self/status in megabytes ("VmRSS", "VmHWM"); -1 when it can't be read.
inline double statusMegabytes(const char* field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).simplified().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The process's resident size now (VmRSS), in megabytes.
inline double residentMegabytes() {
    return statusMegabytes("VmRSS");
}

// Runs the benchmarks the command line asks for; 1 when it holds an argument that is not
// the benchmark library's.
inline int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Diagnostic lines are formatted as in the application but not written to the terminal.
inline void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The main of benchmarks that run the application's objects: private folders, no real
// display, the application's settings names.
inline int runWithApplication(int argc, char** argv) {
    TestEnv::isolate();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrova"));
    qInstallMessageHandler(quiet);
    return runBenchmarks(argc, argv);
}

// Handles the events waiting now, without waiting for more, and deletes the objects
// released with deleteLater() (see waitUntil).
inline void processPending() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until done() holds. Objects released with deleteLater() are deleted
// on the way, as the application's event loop does: processEvents() alone never deletes
// them, and a benchmark that only calls it slows down as they pile up.
inline void waitUntil(const std::function<bool()>& done) {
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

template <typename T>
QCoro::Task<void> keepOutcome(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> outcome) {
    outcome->emplace(co_await task);
}

// Starts the task; its value is kept in what this returns once it has one (the event loop
// must run meanwhile, e.g. in waitUntil).
template <typename T> std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task) {
    auto outcome = std::make_shared<std::optional<T>>();
    detach(QCoreApplication::instance(), keepOutcome(std::move(task), outcome));
    return outcome;
}

// One sample per iteration: sample() returns the seconds it measured, which become the
// iteration's time.
inline std::vector<double> timedSamples(benchmark::State& state, const std::function<double()>& sample) {
    std::vector<double> samples;
    for (auto _ : state) {
        const double seconds = sample();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    return samples;
}

// The median, the 99th percentile, the smallest and the largest of the samples, in
// microseconds.
inline void reportSamples(benchmark::State& state, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double quantile) {
        const auto index =
            std::min(samples.size() - 1, std::size_t(quantile * double(samples.size() - 1) + 0.5));
        return samples.at(index) * 1e6;
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["min_us"] = samples.front() * 1e6;
    state.counters["max_us"] = samples.back() * 1e6;
}

} // namespace BenchSupport

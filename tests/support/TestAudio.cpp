/*
 * Makes spoken WAV files, plays them through paplay, and runs coroutine tasks to their end from
 * plain test code. makeSpeech() blocks until its tools are done, while play() only waits for the
 * player to start, so the caller must keep the QProcess alive for as long as the sound should
 * last.
 */
#include "TestAudio.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waiting after the kill lets the process really end before its QProcess is destroyed.
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

namespace TestAudio {

bool servicesAvailable() {
    return !qEnvironmentVariableIsEmpty("KESTROVA_TEST_SERVICES");
}

QString makeSpeech(const QString& dir, const QString& name, const QString& text, double padSeconds) {
    const QString raw = QDir(dir).filePath(name + QStringLiteral("-raw.wav"));
    const QString padded = QDir(dir).filePath(name + QStringLiteral(".wav"));
    if (!run(QStringLiteral("flite"), {QStringLiteral("-voice"), QStringLiteral("rms"), QStringLiteral("-t"),
                                       text, QStringLiteral("-o"), raw}))
        return {};
    // Fixed notation with three decimals keeps exponents out of the argument: 0.3 becomes "0.300".
    const QString pad = QString::number(padSeconds, 'f', 3);
    if (!run(QStringLiteral("sox"), {raw, padded, QStringLiteral("pad"), pad, pad}))
        return {};
    return QFileInfo(padded).size() > 0 ? padded : QString();
}

bool play(QProcess& process, const QString& sink, const QString& file, const QString& server) {
    QStringList arguments{QStringLiteral("-d"), sink, file};
    // The server option goes in front, ahead of the sink and the file.
    if (!server.isEmpty())
        arguments = QStringList{QStringLiteral("-s"), server} + arguments;
    process.start(QStringLiteral("paplay"), arguments);
    return process.waitForStarted(5000);
}

std::exception_ptr settle(QCoro::Task<void> task) {
    // QCoro's task cannot carry an exception_ptr as its value, so it travels in a struct.
    struct Outcome {
        std::exception_ptr failure;
    };
    // The task is passed as a parameter, so the coroutine's own frame holds it until it ends.
    const Outcome outcome = QCoro::waitFor([](QCoro::Task<void> running) -> QCoro::Task<Outcome> {
        try {
            co_await std::move(running);
        } catch (...) {
            // The exception is turned into an ordinary value here, so the outer task ends normally
            // and waitFor() returns.
            co_return Outcome{std::current_exception()};
        }
        co_return Outcome{};
    }(std::move(task)));
    return outcome.failure;
}

} // namespace TestAudio

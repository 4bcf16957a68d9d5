#pragma once

#include <QCoroTask>
#include <QProcess>
#include <QString>
#include <QTest>
#include <exception>

// Real audio in tests: the run's private sound server (scripts/test sets PULSE_SERVER and
// KESTROVA_TEST_SERVICES), speech made with flite and sox, and playback with paplay.
namespace TestAudio {
bool servicesAvailable();
// Writes the text, spoken by flite's "rms" voice, into dir as a WAV file with the given
// silence before and after; empty on failure.
QString makeSpeech(const QString& dir, const QString& name, const QString& text, double padSeconds = 0.3);
// Starts paplay of the file on the sink (for example "speakers" or "micfeed") of the given
// server, or of the run's server when none is given.
bool play(QProcess& process, const QString& sink, const QString& file, const QString& server = {});
// Runs the task to its end in a nested event loop and returns what it threw, or null.
// (QCoro::waitFor never returns when the task throws.)
std::exception_ptr settle(QCoro::Task<void> task);
} // namespace TestAudio

// In a test function: skips it when the run has no private sound server.
#define KESTROVA_REQUIRE_TEST_SERVICES()                                                                     \
    do {                                                                                                     \
        if (!TestAudio::servicesAvailable())                                                                 \
            QSKIP("needs the private sound server of scripts/test (KESTROVA_TEST_SERVICES)");                \
    } while (false)

#pragma once

#include "model/AudioBuffer.h"
#include "platform/SpeechSupport.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

// Spoken test audio, made at test time with flite's "rms" voice (which pocketsphinx decodes
// nearly exactly) and sox, in a folder the caller owns. sox runs without dither, so the same
// text always gives the same samples: the random dither noise of 16-bit output is enough to
// change what the recognizer hears in a few phrases.
namespace SpeechFixture {
// Whether flite and sox are installed.
bool toolsAvailable();
// Speaks text into a 48 kHz WAV file at path, with silence before and after it (the rate of
// the call capture, so that the sound server plays it unchanged); false on failure.
bool speak(const QString& text, const QString& path, double silenceBefore = 0.3, double silenceAfter = 1.5);
// Joins WAV files into one.
bool concatenate(const QStringList& inputs, const QString& output);
// A WAV file's first channel as float samples at the given rate.
std::vector<float> readSamples(const QString& path, int sampleRate);
// Cuts samples into mono buffers of frames each (the last one may be shorter).
std::vector<AudioBuffer> buffers(const std::vector<float>& samples, int sampleRate, int frames);
// The share of the expected words (lower case, punctuation ignored) found in the text, in
// order-insensitive counting: 1.0 means every word was heard.
double wordRecall(const QString& expected, const QString& heard);
} // namespace SpeechFixture

// In a test function: fails it unless flite, sox and the speech model are installed.
#define KESTROVA_REQUIRE_SPEECH_TOOLS()                                                                      \
    do {                                                                                                     \
        QVERIFY2(SpeechFixture::toolsAvailable(), "flite and sox are needed (packages flite, sox)");         \
        QVERIFY2(SpeechSupport::isModelInstalled(),                                                          \
                 "the speech model is needed (package pocketsphinx-en-us)");                                 \
    } while (false)

/*
 * Records utterances instead of speaking them and leaves their end to the test. One speaking flag
 * and a serial number carry the state: speak() starts a new serial, and stop(), finish() and
 * fail() move it on so that a failure scheduled earlier can tell it is stale.
 */
#include "FakeSpeechSynthesizer.h"

#include <QTimer>

namespace {
QString languageOf(const QString& code) {
    // Both separators are cut: "pt-BR" and "pt_BR" give "pt", and a bare "pt" stays as it is.
    return code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0);
}
} // namespace

QList<SpeechSynthesizer::Voice> FakeSpeechSynthesizer::voices(const QString& code) {
    QList<Voice> result;
    for (const Voice& voice : installed) {
        if (languageOf(voice.language) == languageOf(code))
            result.append(voice);
    }
    return result;
}

std::optional<SpeechSynthesizer::Voice> FakeSpeechSynthesizer::voiceForLanguage(const QString& code) {
    const auto found = languageVoices.constFind(code);
    if (found == languageVoices.constEnd())
        return std::nullopt;
    return *found;
}

void FakeSpeechSynthesizer::speak(const QString& text, const QString& localeCode,
                                  const std::optional<Voice>& voice, double rate) {
    Utterance utterance;
    utterance.text = text;
    utterance.locale = localeCode;
    utterance.voice = voice;
    utterance.rate = rate;
    spoken.append(utterance);
    const quint64 serial = ++m_serial;
    m_speaking = true;
    if (failOnSpeak) {
        // The serial ties the delayed failure to its own utterance. After speak (1), stop (2) and
        // speak (3), the first timer finds 1 against 3 and does nothing, while the second fails
        // the new utterance.
        QTimer::singleShot(0, this, [this, serial] {
            if (serial == m_serial)
                fail(QStringLiteral("Connection to speech-dispatcher failed"));
        });
    }
}

void FakeSpeechSynthesizer::stop() {
    ++m_serial;
    if (m_speaking)
        ++stops;
    m_speaking = false;
}

void FakeSpeechSynthesizer::finish() {
    if (!m_speaking)
        return;
    // State is settled before the signal, so a slot that calls speak() at once keeps its new
    // utterance marked as speaking.
    m_speaking = false;
    ++m_serial;
    Q_EMIT finished();
}

void FakeSpeechSynthesizer::fail(const QString& reason) {
    if (!m_speaking)
        return;
    m_speaking = false;
    ++m_serial;
    Q_EMIT failed(reason);
}

#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QHash>
#include <QList>
#include <optional>

// A system voice the test drives. voices() lists the installed voices whose language shares
// the code's language (the part before "-"), as a real engine may; speak() records what was
// asked. An utterance never ends by itself: the test ends it with finish() or fail(), or
// lets it hang, like speech-dispatcher without a sound server. With failOnSpeak every
// utterance fails on the next turn of the event loop.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT

public:
    struct Utterance {
        QString text;
        QString locale;
        std::optional<Voice> voice;
        double rate = 1.0;
    };

    using SpeechSynthesizer::SpeechSynthesizer;

    QList<Voice> voices(const QString& code) override;
    std::optional<Voice> voiceForLanguage(const QString& code) override;
    void speak(const QString& text, const QString& localeCode, const std::optional<Voice>& voice,
               double rate) override;
    bool isSpeaking() const override { return m_speaking; }
    void stop() override;

    // ---- set by the test ----
    QList<Voice> installed;
    // What voiceForLanguage answers, by code; absent codes have no voice.
    QHash<QString, Voice> languageVoices;
    bool failOnSpeak = false;

    // ---- seen by the test ----
    QList<Utterance> spoken;
    int stops = 0;

    // ---- the engine's side ----
    void finish();
    void fail(const QString& reason = QStringLiteral("speech-dispatcher went away"));

private:
    bool m_speaking = false;
    quint64 m_serial = 0;
};

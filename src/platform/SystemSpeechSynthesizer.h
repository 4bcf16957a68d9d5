#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QHash>
#include <QLocale>
#include <QTextToSpeech>

// SpeechSynthesizer over Qt's text to speech with the speech-dispatcher engine. The engine
// is made on first use, because connecting to speech-dispatcher can take seconds (it may
// have to start first).
//
// Speech-dispatcher does not rank its voices. Here a voice ranks higher when it is a plain
// voice rather than one of the engine's variants of it ("English (Great Britain)+croak"),
// and higher again when its name names the locale's region ("English (America)" for
// en-US, where the engine lists "English (Caribbean)" first).
class SystemSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT

public:
    explicit SystemSpeechSynthesizer(QObject* parent = nullptr);
    ~SystemSpeechSynthesizer() override;

    QList<Voice> voices(const QString& code) override;
    std::optional<Voice> voiceForLanguage(const QString& code) override;
    void speak(const QString& text, const QString& localeCode, const std::optional<Voice>& voice,
               double rate) override;
    bool isSpeaking() const override;
    void stop() override;

    // "en_GB" as the system writes it, turned into "en-GB".
    static QString languageCode(const QLocale& locale);
    // The rank described above.
    static int quality(const QString& voiceName, const QLocale& locale);

private:
    QTextToSpeech* engine();
    // The engine's locales of the same language as code, exact match first.
    QList<QLocale> localesOfLanguage(const QString& code);
    void stateChanged(QTextToSpeech::State state);
    void errorOccurred(QTextToSpeech::ErrorReason reason, const QString& text);
    // Reports on the next turn of the event loop, only while no speak() or stop() came since.
    void report(bool success, const QString& reason = {});

    QTextToSpeech* m_engine = nullptr;
    QHash<QString, QList<Voice>> m_voices;
    // An utterance has been handed over and has neither ended nor been stopped.
    bool m_active = false;
    // The engine has begun speaking it: the next Ready state is its end.
    bool m_begun = false;
    quint64 m_serial = 0;
};

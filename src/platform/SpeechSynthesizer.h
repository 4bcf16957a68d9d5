#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// Speaks text with one of the system's voices, one utterance at a time, on the main thread.
//
// After speak() exactly one of finished() and failed() follows, never from inside speak()
// itself, unless stop() or another speak() comes first: a stopped utterance reports
// nothing more.
class SpeechSynthesizer : public QObject {
    Q_OBJECT

public:
    struct Voice {
        // The engine's name for the voice; it tells the voice to speak().
        QString id;
        // Language code with the region after a hyphen, as the system names it ("en-GB").
        QString language;
        // Higher is better; equal when the system does not rank its voices.
        int quality = 0;

        bool operator==(const Voice&) const = default;
    };

    using QObject::QObject;
    ~SpeechSynthesizer() override = default;

    // The system's voices for the language of code ("en-GB": English voices), in the system's
    // order, each with its own language code. May list voices of other regions of the same
    // language; callers that need an exact region filter on Voice::language.
    virtual QList<Voice> voices(const QString& code) = 0;
    // The voice the system itself would use for the language code, when it has one.
    virtual std::optional<Voice> voiceForLanguage(const QString& code) = 0;
    // Speaks text in the language localeCode ("en-AU"), with voice when given, else with
    // the system's default voice for that language, at rate times the normal speed.
    virtual void speak(const QString& text, const QString& localeCode, const std::optional<Voice>& voice,
                       double rate) = 0;
    virtual bool isSpeaking() const = 0;
    // Stops at once, not at a word boundary; nothing more is reported for the utterance.
    virtual void stop() = 0;

Q_SIGNALS:
    // The utterance was spoken to its end.
    void finished();
    // The engine could not speak it, or broke off.
    void failed(const QString& reason);
};

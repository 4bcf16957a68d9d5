/*
 * Speaks through one lazily made Qt engine and turns its state changes into a single finished() or
 * failed() per utterance. speak() first stops what came before, then sets locale, voice and rate,
 * and hands over the text; stateChanged() and errorOccurred() follow its course. Two flags track
 * the utterance, and m_serial voids reports that a later speak() or stop() has overtaken. Voice
 * lookups share the same engine, whose current locale decides which voices it lists, so the order
 * of calls on it matters.
 */
#include "platform/SystemSpeechSynthesizer.h"

#include <QTimer>
#include <QVoice>
#include <algorithm>

namespace {
const QString kEngine = QStringLiteral("speechd");

// Names the engine's voices use for regions that Qt names otherwise.
QString regionAlias(QLocale::Territory territory) {
    switch (territory) {
    case QLocale::UnitedStates:
        return QStringLiteral("America");
    case QLocale::UnitedKingdom:
        return QStringLiteral("Great Britain");
    default:
        return {};
    }
}
} // namespace

SystemSpeechSynthesizer::SystemSpeechSynthesizer(QObject* parent)
    : SpeechSynthesizer(parent) {}

SystemSpeechSynthesizer::~SystemSpeechSynthesizer() {
    // Tests m_engine directly, because engine() would make one just to stop it.
    if (m_engine && m_active)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

QString SystemSpeechSynthesizer::languageCode(const QLocale& locale) {
    QString code = locale.name();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    return code;
}

int SystemSpeechSynthesizer::quality(const QString& voiceName, const QLocale& locale) {
    // For en-GB, "English (Great Britain)" gets 2: one for having no "+", one for the region's
    // alias. "English (Great Britain)+croak" gets 1 for the region alone, and "English
    // (Caribbean)" gets 1 for being plain.
    int rank = 0;
    if (!voiceName.contains(QLatin1Char('+')))
        rank += 1;
    const QString region = QLocale::territoryToString(locale.territory());
    const QString alias = regionAlias(locale.territory());
    if ((!region.isEmpty() && voiceName.contains(region, Qt::CaseInsensitive)) ||
        (!alias.isEmpty() && voiceName.contains(alias, Qt::CaseInsensitive)))
        rank += 1;
    return rank;
}

QTextToSpeech* SystemSpeechSynthesizer::engine() {
    if (!m_engine) {
        // The engine is a child of this object, which deletes it. The signals are connected here,
        // once, so that each state change is handled a single time.
        m_engine = new QTextToSpeech(kEngine, this);
        connect(m_engine, &QTextToSpeech::stateChanged, this, &SystemSpeechSynthesizer::stateChanged);
        connect(m_engine, &QTextToSpeech::errorOccurred, this, &SystemSpeechSynthesizer::errorOccurred);
    }
    return m_engine;
}

QList<QLocale> SystemSpeechSynthesizer::localesOfLanguage(const QString& code) {
    const QLocale wanted(code);
    QList<QLocale> exact;
    QList<QLocale> others;
    QTextToSpeech* tts = engine();
    if (tts->state() == QTextToSpeech::Error)
        return {};
    for (const QLocale& locale : tts->availableLocales()) {
        if (locale.language() != wanted.language())
            continue;
        // Compares the whole code as text: for "en-GB" the British locale goes first and the other
        // English ones follow in the engine's order. A bare "en" does not equal "en-US", so that
        // locale lands among the others.
        if (languageCode(locale) == code)
            exact.append(locale);
        else
            others.append(locale);
    }
    return exact + others;
}

QList<SpeechSynthesizer::Voice> SystemSpeechSynthesizer::voices(const QString& code) {
    // Lists are kept per code, exactly as written, for the life of this object; a repeated
    // question does not touch the engine's locale again.
    if (const auto cached = m_voices.constFind(code); cached != m_voices.constEnd())
        return *cached;
    QList<Voice> result;
    const QList<QLocale> locales = localesOfLanguage(code);
    if (!locales.isEmpty()) {
        QTextToSpeech* tts = engine();
        // availableVoices() covers only the current locale, so the loop has to switch the engine
        // through each one. The locale found here is put back afterwards, or a mere listing would
        // change what is spoken next.
        const QLocale previous = tts->locale();
        for (const QLocale& locale : locales) {
            tts->setLocale(locale);
            for (const QVoice& voice : tts->availableVoices()) {
                Voice entry;
                entry.id = voice.name();
                entry.language = languageCode(voice.locale());
                entry.quality = quality(voice.name(), voice.locale());
                result.append(entry);
            }
        }
        tts->setLocale(previous);
    }
    m_voices.insert(code, result);
    return result;
}

std::optional<SpeechSynthesizer::Voice> SystemSpeechSynthesizer::voiceForLanguage(const QString& code) {
    const QList<QLocale> locales = localesOfLanguage(code);
    if (locales.isEmpty())
        return std::nullopt;
    // The exact locale when the engine has it, else the language's own main locale (en-US
    // for English), else the first the engine lists.
    QString chosen = languageCode(locales.first());
    // For "en-AU" with only en-GB and en-US on offer, in that order, chosen starts as en-GB; the
    // main locale of English is en-US, which is in the list and replaces it.
    if (chosen != code) {
        const QString main = languageCode(QLocale(QLocale(code).language()));
        for (const QLocale& locale : locales) {
            if (languageCode(locale) == main)
                chosen = main;
        }
    }
    std::optional<Voice> best;
    for (const Voice& voice : voices(code)) {
        // Strictly greater, so among voices of equal rank the one the engine lists first wins.
        if (voice.language == chosen && (!best || voice.quality > best->quality))
            best = voice;
    }
    return best;
}

void SystemSpeechSynthesizer::speak(const QString& text, const QString& localeCode,
                                    const std::optional<Voice>& voice, double rate) {
    // Must come before any report() below: it raises m_serial, so a report of the previous
    // utterance still waiting in the event loop is dropped and cannot pass for this one's.
    stop();
    ++m_serial;
    QTextToSpeech* tts = engine();
    if (tts->state() == QTextToSpeech::Error) {
        // Goes through report() rather than emitting here, so the caller hears of the failure only
        // after speak() has returned. m_active is still false, so isSpeaking() does not claim an
        // utterance.
        report(false, tts->errorString().isEmpty() ? QStringLiteral("The system voice is not available.")
                                                   : tts->errorString());
        return;
    }

    // The locale is always set: the engine's own default follows the process locale, which
    // under LANG=C is no English voice at all. A locale the engine lacks would be ignored,
    // so then the chosen voice's locale, or the language's main one, stands in.
    QLocale locale(localeCode);
    const QList<QLocale> available = tts->availableLocales();
    const auto has = [&available](const QString& code) {
        return std::any_of(available.begin(), available.end(),
                           [&code](const QLocale& l) { return languageCode(l) == code; });
    };
    if (!has(localeCode)) {
        if (voice && has(voice->language))
            locale = QLocale(voice->language);
        else if (const auto fallback = voiceForLanguage(localeCode))
            locale = QLocale(fallback->language);
    }
    tts->setLocale(locale);
    // Has to follow setLocale(), since the candidates are those of the current locale. When none
    // bears the wanted name, the voice the engine holds for the locale stays.
    if (voice) {
        for (const QVoice& candidate : tts->availableVoices()) {
            if (candidate.name() == voice->id) {
                tts->setVoice(candidate);
                break;
            }
        }
    }
    // Qt's rate is an offset from the engine's normal speed, from -1 (slowest) to 1
    // (fastest); a fraction of the normal speed becomes the same offset from it.
    tts->setRate(std::clamp(rate - 1.0, -1.0, 1.0));

    // Set before say(), because stateChanged() ignores everything while m_active is false,
    // including a change signalled from within say().
    m_active = true;
    m_begun = false;
    tts->say(text);
}

bool SystemSpeechSynthesizer::isSpeaking() const {
    return m_active;
}

void SystemSpeechSynthesizer::stop() {
    // Raised even when nothing is active: an utterance that has just ended has already cleared
    // m_active, but its report may still be queued and must not arrive after stop().
    ++m_serial;
    if (!m_active)
        return;
    // Cleared before the engine is told to stop, so the Ready state that follows is not taken for
    // a natural end.
    m_active = false;
    m_begun = false;
    if (m_engine)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void SystemSpeechSynthesizer::stateChanged(QTextToSpeech::State state) {
    if (!m_active)
        return;
    switch (state) {
    case QTextToSpeech::Speaking:
        m_begun = true;
        break;
    case QTextToSpeech::Ready:
        // A Ready that comes before the utterance has begun belongs to the one stopped
        // before it.
        if (m_begun) {
            m_active = false;
            m_begun = false;
            report(true);
        }
        break;
    case QTextToSpeech::Error:
        m_active = false;
        m_begun = false;
        report(false, m_engine->errorString().isEmpty() ? QStringLiteral("The system voice failed.")
                                                        : m_engine->errorString());
        break;
    case QTextToSpeech::Paused:
        break;
    }
}

void SystemSpeechSynthesizer::errorOccurred(QTextToSpeech::ErrorReason, const QString& text) {
    // One failure can arrive both here and as the Error state. Whichever comes first clears
    // m_active, and the other returns at this test, so failed() is sent once.
    if (!m_active)
        return;
    m_active = false;
    m_begun = false;
    report(false, text.isEmpty() ? QStringLiteral("The system voice failed.") : text);
}

void SystemSpeechSynthesizer::report(bool success, const QString& reason) {
    // Remembers which utterance the report is for. If m_serial is 2 now and stop() makes it 3
    // before the timer fires, the numbers differ and nothing is emitted. With this object as the
    // timer's context, the call is also dropped when the object is destroyed.
    const quint64 serial = m_serial;
    QTimer::singleShot(0, this, [this, serial, success, reason] {
        if (serial != m_serial)
            return;
        if (success)
            Q_EMIT finished();
        else
            Q_EMIT failed(reason);
    });
}

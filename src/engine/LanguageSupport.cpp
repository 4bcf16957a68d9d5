/*
 * Works out which languages the picker can offer by asking the recognition source about each one
 * in turn. The list starts with three English variants and is replaced in one step after the last
 * lookup, so no half-filled list is ever published.
 */
#include "engine/LanguageSupport.h"

#include "platform/Publish.h"
#include "platform/RecognitionLocales.h"

#include <QPointer>

LanguageSupport::LanguageSupport(RecognitionLocales* source, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_available{SessionSetup::English::australian, SessionSetup::English::british,
                  SessionSetup::English::american} {}

LanguageSupport& LanguageSupport::shared() {
    static LanguageSupport* instance = new LanguageSupport; // lives until the process ends
    return *instance;
}

QCoro::Task<void> LanguageSupport::load() {
    if (m_loaded)
        co_return;
    // Set before the first co_await, so a second call made during the lookups returns above. It is
    // not cleared again, even when every lookup fails.
    m_loaded = true;

    QPointer<LanguageSupport> self(this);
    RecognitionLocales& source = m_source ? *m_source : RecognitionLocales::instance();
    QList<SessionSetup::English> kept;
    for (const SessionSetup::English language : allCases<SessionSetup::English>()) {
        bool served = false;
        try {
            served = co_await source.supports(speechLocale(language));
        } catch (...) {
            // A lookup that throws drops only its own language; the loop goes on.
            served = false;
        }
        // The object may have been destroyed during the wait, so this comes before any further use
        // of its members.
        if (!self)
            co_return;
        if (served)
            kept.append(language);
    }
    if (!kept.isEmpty())
        publish(this, m_available, kept, &LanguageSupport::availableChanged);
}

QStringList LanguageSupport::recognizerLocaleIds(const QStringList& identifiers) {
    QStringList ids;
    ids.reserve(identifiers.size());
    // Iterates by copy because replace() edits in place; zh_Hant_TW becomes zh-Hant-TW.
    for (QString id : identifiers)
        ids.append(id.replace(QLatin1Char('_'), QLatin1Char('-')));
    return ids;
}

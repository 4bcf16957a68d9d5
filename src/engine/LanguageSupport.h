#pragma once

#include "model/SessionSetup.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>

class RecognitionLocales;

// The languages this machine can transcribe, offered by the language picker. It starts
// with the three English variants and is filled once per process by load().
class LanguageSupport : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<SessionSetup::English> available READ available NOTIFY availableChanged)

public:
    // source: where recognition locales are looked up; nullptr means the process-wide
    // RecognitionLocales::instance() at the time of the load.
    explicit LanguageSupport(RecognitionLocales* source = nullptr, QObject* parent = nullptr);

    // The process-wide list, created on first use on the main thread.
    static LanguageSupport& shared();

    // In case order.
    QList<SessionSetup::English> available() const { return m_available; }
    // Whether load() has been started.
    bool loaded() const { return m_loaded; }

    // Looks every language's speech locale up, one after the other, and publishes those
    // served. Only the first call in the life of this object does anything; later calls,
    // also those made while the first is still waiting, return at once. When nothing is
    // served the three English variants stay. Never throws.
    QCoro::Task<void> load();

    // Locale identifiers in dash form: en_AU becomes en-AU.
    static QStringList recognizerLocaleIds(const QStringList& identifiers);

Q_SIGNALS:
    void availableChanged();

private:
    RecognitionLocales* m_source;
    QList<SessionSetup::English> m_available;
    bool m_loaded = false;
};

/*
 * Calls a locale served when SpeechSupport serves its language and the model's files are present.
 */
#include "platform/RecognitionLocales.h"

#include "platform/SpeechSupport.h"

namespace {
RecognitionLocales* g_override = nullptr;
} // namespace

RecognitionLocales& RecognitionLocales::instance() {
    // Held as a bare pointer: whoever sets it keeps it alive until it is replaced.
    if (g_override)
        return *g_override;
    static PocketsphinxLocales real;
    return real;
}

void RecognitionLocales::setInstance(RecognitionLocales* source) {
    g_override = source;
}

PocketsphinxLocales::PocketsphinxLocales(std::optional<QString> modelDir)
    : m_modelDir(std::move(modelDir)) {}

bool PocketsphinxLocales::modelInstalled() const {
    return SpeechSupport::modelFiles(m_modelDir.value_or(SpeechSupport::modelDirectory())).exist();
}

QCoro::Task<bool> PocketsphinxLocales::supports(QString localeId) {
    // Only the part before the first hyphen counts: "en-AU" gives "en", while "en_AU" stays whole.
    const bool served = SpeechSupport::servesLanguage(localeId.section(QLatin1Char('-'), 0, 0));
    co_return served&& modelInstalled();
}

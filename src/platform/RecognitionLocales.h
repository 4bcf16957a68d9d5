#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// Which speech locales this machine's recognition serves. The language list of a session
// is checked against it once per process.
class RecognitionLocales {
public:
    virtual ~RecognitionLocales() = default;

    // Whether recognition serves a locale equivalent to the identifier ("en-AU", "de-CH").
    // Runs on the main thread; never throws.
    virtual QCoro::Task<bool> supports(QString localeId) = 0;

    // The process-wide source: the installed pocketsphinx model unless a test set another.
    static RecognitionLocales& instance();
    // Replaces the process-wide source (tests); nullptr restores the real one.
    static void setInstance(RecognitionLocales* source);
};

// The pocketsphinx US-English model: when it is installed it serves every English variant
// ("en" and every "en-…" locale, exactly so written) and nothing else (SpeechSupport).
class PocketsphinxLocales final : public RecognitionLocales {
public:
    // The model under modelDir; without one, wherever SpeechSupport looks for it at the
    // time of asking (a folder tests set included).
    explicit PocketsphinxLocales(std::optional<QString> modelDir = std::nullopt);
    QCoro::Task<bool> supports(QString localeId) override;
    // The acoustic model, language model and dictionary of the English model are all present.
    bool modelInstalled() const;

private:
    std::optional<QString> m_modelDir;
};

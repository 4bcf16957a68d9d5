#pragma once

#include <QString>
#include <optional>

// What this computer offers for speech recognition. Recognition runs on the machine with
// pocketsphinx and its US-English model, which serves every English variant; there is no
// server recognition.
namespace SpeechSupport {
// The folder of pocketsphinx's models; the English one is in its "en-us" folder.
QString modelDirectory();
// Points recognition at another model folder (tests); an empty text restores the default.
void setModelDirectory(const QString& directory);
bool isModelInstalled();

// The English model's files under a model folder.
struct ModelFiles {
    QString acousticModel; // "en-us/en-us"
    QString languageModel; // "en-us/en-us.lm.bin"
    QString dictionary;    // "en-us/cmudict-en-us.dict"
    bool exist() const;
};
ModelFiles modelFiles(const QString& directory);

// Whether recognition serves a language, given as the lower-case code that begins a locale
// identifier ("en" of "en-AU"): English only, which the one model serves in every variant.
bool servesLanguage(const QString& languageCode);

// The locale identifier that recognition uses for the given one ("en-AU" -> "en-US"), or
// none when the language is not supported. Accepts "_" or "-" as separator, and the
// language code in either case.
std::optional<QString> supportedLocale(const QString& localeId);

// Whether the on-device analyzer transcriber can run: the model is installed.
bool isAnalyzerAvailable();
// Whether a recognizer can fall back to recognition on a server: never on Linux.
bool isServerRecognitionAvailable();

// The sample rate the engine decodes, in Hz.
constexpr double engineSampleRate = 16000.0;
} // namespace SpeechSupport

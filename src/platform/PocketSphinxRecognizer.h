#pragma once

#include "platform/SpeechRecognizer.h"

class PocketSphinxDecoder;

// The per-turn recognizer on pocketsphinx: each request is one utterance of a decoder that
// runs on a thread of its own; ending the request's audio ends the utterance and gives the
// final result, in sentence case (sentenceFromEngineText). Recognition always runs on this
// computer; there is no server mode. Requests begun while an earlier one is still open
// close the earlier one without a result.
class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // The recognizer for a locale, or the default (US-English) one when the locale is not
    // supported; none when the model is not installed. The model loads in the background;
    // when it fails to load, every request fails with the reason.
    static std::unique_ptr<PocketSphinxRecognizer> make(const QString& localeId);
    explicit PocketSphinxRecognizer(const QString& modelDirectory);
    ~PocketSphinxRecognizer() override;

    bool supportsOnDeviceRecognition() const override { return true; }
    bool supportsServerRecognition() const override { return false; }
    std::shared_ptr<RecognitionRequest> makeRequest() override;
    std::shared_ptr<RecognitionTask> recognitionTask(const std::shared_ptr<RecognitionRequest>& request,
                                                     Handler handler) override;

    struct Session;
    class Request;
    class Task;

private:
    std::shared_ptr<Session> m_session;
    std::shared_ptr<PocketSphinxDecoder> m_decoder;
};

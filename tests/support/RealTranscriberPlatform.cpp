/*
 * Builds transcribers on real pocketsphinx engines and keeps a share in each engine, so that a
 * driver can later block until all of them have caught up.
 */
#include "RealTranscriberPlatform.h"

#include "audio/AnalyzerTranscriber.h"
#include "platform/SpeechSupport.h"

std::shared_ptr<LiveTranscriber>
RealTranscriberPlatform::makeAnalyzer(Speaker speaker, const QString& localeId,
                                      std::optional<double> silenceToEndTurn) {
    auto engine = std::make_shared<PocketSphinxEngine>(SpeechSupport::modelDirectory());
    m_engines.push_back(engine);
    // Copied to a local so that the factory holds the number and a share of the engine, not a
    // pointer to this platform.
    const std::size_t lag = m_lag;
    auto transcriber = AnalyzerTranscriber::create(speaker, localeId, [engine, lag](const QString&) {
        return std::make_unique<PacedEngine>(engine, lag);
    });
    if (silenceToEndTurn)
        transcriber->silenceToEndTurn = *silenceToEndTurn;
    return transcriber;
}

void RealTranscriberPlatform::waitUntilDecoded() const {
    for (const auto& engine : m_engines)
        engine->waitUntilDecoded();
}

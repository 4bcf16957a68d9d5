#pragma once

#include "PacedEngine.h"
#include "StandInPlatform.h"

#include <memory>
#include <optional>
#include <vector>

// A session's machine with the real transcribers: stand-in captures the driver plays, every
// permission granted, and analyzer transcribers on pocketsphinx whose engines the driver can
// wait for (PacedEngine, `lag` blocks behind the audio).
class RealTranscriberPlatform final : public StandInPlatform {
public:
    explicit RealTranscriberPlatform(std::size_t lag = 0)
        : m_lag(lag) {}

    std::shared_ptr<LiveTranscriber> makeAnalyzer(Speaker speaker, const QString& localeId,
                                                  std::optional<double> silenceToEndTurn) override;
    // Returns once every engine made so far has decoded what it was given.
    void waitUntilDecoded() const;

private:
    const std::size_t m_lag;
    std::vector<std::shared_ptr<PocketSphinxEngine>> m_engines;
};

#pragma once

#include "engine/AnswerProvider.h"

// Suggested answers written by the Kestrova service: posts the request to "api/answer" for
// the signed-in user and hands the reply on word by word while it is still being written.
//
// The stream fails with the service client's error (AccountError) when there is no service
// address or nobody is signed in, with NetworkError when the connection fails, times out
// (60 s without a byte) or drops in the middle of the answer (after the words already
// delivered) or the reply passes its length (maximumAnswerBytes, or maximumRefusalBytes for a
// refusal), and with ProviderError when the service refuses (any status but 200) or reports
// an error in the middle of the answer. Each call is independent; the provider keeps no state.
class BackendProvider : public AnswerProvider {
public:
    static constexpr int idleTimeoutMs = 60000;
    // The longest answer read, far above any answer's words, and the longest refusal read.
    static constexpr qint64 maximumAnswerBytes = 1024 * 1024;
    static constexpr qint64 maximumRefusalBytes = 64 * 1024;

    QString name() const override;
    std::unique_ptr<AnswerStream> stream(const AnswerRequest& request) override;
};

/*
 * Turns the stored kind into a sentence and a number through two switches without a default, so a
 * new kind needs a case in both.
 */
#include "platform/SpeechEngineError.h"

QString SpeechEngineError::description() const {
    switch (m_kind) {
    case Kind::modelMissing:
        return QStringLiteral("The speech recognition model isn't installed on this computer.");
    case Kind::decoderFailed:
        return QStringLiteral("The speech recognizer couldn't load its model.");
    case Kind::decodingFailed:
        return QStringLiteral("The speech recognizer stopped decoding audio.");
    }
    return {};
}

QString SpeechEngineError::domain() {
    return QStringLiteral("SpeechEngine");
}

int SpeechEngineError::code() const {
    switch (m_kind) {
    case Kind::modelMissing:
        return 1;
    case Kind::decoderFailed:
        return 2;
    case Kind::decodingFailed:
        return 3;
    }
    // Reached only when m_kind holds none of the listed kinds; 0 differs from the codes 1 to 3.
    return 0;
}

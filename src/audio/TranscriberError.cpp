/*
 * Supplies the user-readable sentence for each kind of start failure.
 */
#include "audio/TranscriberError.h"

QString TranscriberError::description() const {
    switch (m_kind) {
    case Kind::unsupportedLocale:
        return QStringLiteral("On-device transcription doesn't support this language on this computer.");
    case Kind::noAudioFormat:
        return QStringLiteral("No audio format is compatible with the transcriber.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

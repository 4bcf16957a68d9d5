/*
 * Maps each kind of capture failure to a fixed English sentence; a value outside the enum gives a
 * null string.
 */
#include "audio/CaptureError.h"

QString CaptureError::description() const {
    switch (m_kind) {
    case Kind::noOutputDevice:
        return QStringLiteral("No sound output device found to listen to.");
    case Kind::noMicrophone:
        return QStringLiteral("No microphone found.");
    case Kind::stopped:
        return QStringLiteral("The capture was stopped before it had started.");
    }
    return {};
}

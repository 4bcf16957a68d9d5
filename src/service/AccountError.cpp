/*
 * Turns an error's kind into the text shown: the message a server error carries, or else a fixed
 * instruction.
 */
#include "service/AccountError.h"

QString AccountError::description() const {
    switch (m_kind) {
    case Kind::server:
        return m_message;
    case Kind::noServer:
        return QStringLiteral("Set the server address in Settings first.");
    case Kind::notSignedIn:
        return QStringLiteral(
            "You're signed out. Sign in again in Settings (the person icon at the top of Home).");
    }
    return {};
}

#include "platform/FileTextError.h"

QString FileTextError::description() const {
    switch (m_kind) {
    case Kind::damaged:
        return QStringLiteral("That PDF is damaged and can't be read. Paste the text instead.");
    case Kind::locked:
        return QStringLiteral("That PDF is locked with a password. Paste the text instead.");
    case Kind::unreadable:
    case Kind::noText:
    case Kind::notUtf8:
        break;
    }
    return QStringLiteral(
        "Couldn't read any text from that file. If it's a scanned PDF, paste the text instead.");
}

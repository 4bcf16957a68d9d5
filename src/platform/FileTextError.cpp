/*
 * Turns the kind a FileTextError carries into a sentence that tells the user what went wrong and
 * what to do next. The limits it quotes are the FileText constants the reading code checks
 * against, so changing a limit changes its message too.
 */
#include "platform/FileTextError.h"

#include "platform/FileText.h"

QString FileTextError::description() const {
    switch (m_kind) {
    case Kind::damaged:
        return QStringLiteral("That PDF is damaged and can't be read. Paste the text instead.");
    case Kind::locked:
        return QStringLiteral("That PDF is locked with a password. Paste the text instead.");
    case Kind::tooLarge:
        // 512 * 1024 / 1024 puts "512 KB" in the sentence; the integer division drops any
        // remainder.
        return QStringLiteral("That file is larger than a resume can be (more than %1 KB of text). Paste the "
                              "part you need instead.")
            .arg(FileText::maximumBytes / 1024);
    case Kind::tooManyPages:
        return QStringLiteral(
                   "That PDF has more than %1 pages, more than a resume can have. Paste the part you "
                   "need instead.")
            .arg(FileText::maximumPages);
    case Kind::lineTooLong:
        return QStringLiteral("That file has a line of more than %1 characters, which a resume can't have. "
                              "Paste the text instead.")
            .arg(FileText::maximumLineLength);
    case Kind::changed:
        return QStringLiteral("That file changed while it was being read. Try again once it is saved.");
    case Kind::tooSlow:
        return QStringLiteral(
                   "Reading that file took longer than %1 seconds, far longer than a resume takes, "
                   "so Kestrova stopped. Paste the text instead.")
            .arg(FileText::timeLimitMs / 1000);
    // These kinds share the sentence after the switch. Without a default label, a compiler that
    // checks enum switches can point out a kind added later.
    case Kind::unreadable:
    case Kind::noText:
    case Kind::notUtf8:
        break;
    }
    return QStringLiteral(
        "Couldn't read any text from that file. If it's a scanned PDF, paste the text instead.");
}

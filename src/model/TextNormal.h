#pragma once

#include <QString>
#include <QStringList>

// Text from outside (transcribers, the service, files, the user's typing) may arrive composed
// or decomposed. The application compares texts as canonically equivalent, so text is brought
// to NFC where it enters, and comparisons that may see raw text use canonicallyEqual.
QString nfc(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);

// The pieces of a text between line breaks, empty pieces dropped, pieces otherwise unchanged.
// A line break is LF, VT, FF, CR, NEL, U+2028 or U+2029; CR LF counts as one break.
QStringList splitAtLineBreaks(const QString& text);

// Tabs and Unicode space separators (category Zs) at both ends removed; nothing else.
QString trimSpaces(const QString& text);

// Tab, or a Unicode space separator (category Zs).
bool isSpaceOrTab(char32_t c);

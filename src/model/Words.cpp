/*
 * Cuts text into words under three counting rules and compares two normalised questions.
 * normalizedWords and normalizedWordCount run through one scanner, so the list and the count
 * agree, while wordCount and spaceSeparatedWordCount each make a pass of their own. isSimilar does
 * no normalising: it cuts at U+0020 and compares case as it stands, so its callers must pass words
 * already lowered and joined by single blanks. Nothing is kept between calls.
 */
#include "model/Words.h"

#include "model/TextNormal.h"

#include <QSet>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <cstdlib>

namespace {

// ASCII is answered without a category lookup. The apostrophe keeps "don't" one word; the hyphen
// and the underscore are separators, so "well-known" gives two.
bool isWordCharacter(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == U'\'';
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isWrittenWithoutBlanks(char32_t c) {
    // The middle range spans Hiragana and Katakana together. Hangul is left out because Korean
    // puts blanks between words.
    return (c >= 0x0E00 && c <= 0x0E7F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF);
}

// Calls f(code point, index of its first code unit, its length in code units).
template <typename F> void forEachCodePoint(QStringView text, F f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text.at(i);
        // The bound is tested before the next unit is read. A surrogate without its partner is
        // passed on alone, and its category makes it a separator.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)), i, qsizetype(2));
            i += 2;
        } else {
            f(char32_t(c.unicode()), i, qsizetype(1));
            i += 1;
        }
    }
}

QStringList splitAtBlanks(const QString& text) {
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

namespace {

bool isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Calls word(start, length) for every word of the lower-cased NFC text it returns.
template <typename F> QString scanNormalizedWords(const QString& text, bool needText, F word) {
    // Most answers and transcripts are ASCII, which is in NFC already and lowers by itself;
    // QString::toLower looks every character up in the Unicode tables. Lowering ASCII
    // changes no word boundary, so a count can scan the text as it is.
    QString lower;
    if (isAscii(text)) {
        lower = text;
        if (needText) {
            for (QChar& c : lower)
                if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                    c = QChar(c.unicode() + ('a' - 'A'));
        }
    } else {
        // Normalising comes last, so the result is in NFC whatever lowering produces, and an
        // accented letter compares equal however it was typed.
        lower = nfc(text.toLower());
    }
    // Start of the open word, or -1 between words.
    qsizetype start = -1;
    forEachCodePoint(lower, [&](char32_t c, qsizetype at, qsizetype) {
        if (isWordCharacter(c)) {
            if (start < 0)
                start = at;
        } else if (start >= 0) {
            word(start, at - start);
            start = -1;
        }
    });
    // A word that reaches the end of the text has no separator after it to close it.
    if (start >= 0)
        word(start, lower.size() - start);
    return lower;
}

} // namespace

QStringList normalizedWords(const QString& text) {
    QList<std::pair<qsizetype, qsizetype>> spans;
    // The scan yields only positions, because the lowered text they refer to is returned once it
    // ends. "Don't stop!" gives the spans (0, 5) and (6, 4), cut below into "don't" and "stop".
    const QString lower = scanNormalizedWords(text, true, [&](qsizetype start, qsizetype length) {
        spans.append({start, length});
    });
    QStringList words;
    words.reserve(spans.size());
    for (const auto& [start, length] : std::as_const(spans))
        words.append(lower.mid(start, length));
    return words;
}

int normalizedWordCount(const QString& text) {
    int count = 0;
    scanNormalizedWords(text, false, [&](qsizetype, qsizetype) { ++count; });
    return count;
}

// Characters of the unblanked scripts count towards their piece and again by halves: "我喜欢 Qt" has
// 2 pieces and 3 such characters, so 2 + 3 / 2 = 3.
int wordCount(const QString& text) {
    int pieces = 0;
    bool inPiece = false;
    QString unblanked;
    forEachCodePoint(text, [&](char32_t c, qsizetype at, qsizetype length) {
        // QChar::isSpace is exactly Unicode White_Space.
        if (QChar::isSpace(c)) {
            inPiece = false;
        } else {
            if (!inPiece)
                ++pieces;
            inPiece = true;
        }
        if (isWrittenWithoutBlanks(c))
            unblanked.append(QStringView(text).mid(at, length));
    });
    if (unblanked.isEmpty())
        return pieces;
    int characters = 0;
    // Counting graphemes rather than code points keeps a Thai vowel sign or tone mark together
    // with its consonant.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, unblanked);
    while (graphemes.toNextBoundary() != -1)
        ++characters;
    return pieces + characters / 2;
}

bool hasQuestionMark(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The full-width and the Arabic question mark each fit in one UTF-16 unit, so no surrogate
        // handling is needed.
        if (u == u'?' || u == u'\uFF1F' || u == u'\u061F')
            return true;
    }
    return false;
}

bool isSimilar(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const QStringList wordsA = splitAtBlanks(a);
    const QStringList wordsB = splitAtBlanks(b);
    // This compares list lengths, repeated words included; the sets below drop the repeats.
    if (std::abs(wordsA.size() - wordsB.size()) > similarWordCountSlack)
        return false;
    const QSet<QString> setA(wordsA.begin(), wordsA.end());
    const QSet<QString> setB(wordsB.begin(), wordsB.end());
    // intersect and unite change the set they are called on, hence the copies.
    const qsizetype shared = QSet<QString>(setA).intersect(setB).size();
    const qsizetype either = QSet<QString>(setA).unite(setB).size();
    // Two different texts made of blanks alone come this far; returning here avoids dividing zero
    // by zero.
    if (either == 0)
        return false;
    // Two questions of ten distinct words that differ in one share 9 of 11, about 0.818, and are
    // not similar; with eleven words it is 10 of 12, about 0.833, and they are.
    return double(shared) / double(either) >= similarityThreshold;
}

int spaceSeparatedWordCount(const QString& text) {
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QChar(u' ')) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

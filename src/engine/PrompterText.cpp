/*
 * Cuts a suggested answer into display lines and works out from the user's speech how far the
 * reading has got. prompterLines splits the text at line breaks, passes each paragraph to
 * sentenceChunks, then builds one flat word list with a running word count per line.
 * readAlongPosition matches speech against that list and yields a word position, which lineReached
 * and lineIndex turn into a line. No position is kept between calls, so the same speech and answer
 * give the same result.
 */
#include "engine/PrompterText.h"

#include "model/TextNormal.h"
#include "model/Words.h"

#include <QSet>
#include <algorithm>

namespace {

// A group closes at the sentence that brings it to 22 words, so a line may run longer: sentences
// of 15 and 12 words make one line of 27.
constexpr int kCloseAtWords = 22;
constexpr int kMergeAtMostWords = 10;

// A run of whitespace ends a sentence when it follows ".", "?" or "!", optionally closed by
// one quote or parenthesis, and precedes a capital, a digit or an opening quote or
// parenthesis. Each branch of the lookbehind has a fixed length, which PCRE2 needs; together
// they accept exactly what the optional closer would.
const QString kSentenceBoundary =
    QStringLiteral("(?<=[.?!]|[.?!][\"\u201D\u2019)])\\s+(?=[A-Z0-9\"\u201C\u2018(])");
// One or two digits, so "7. " and "12) " open a list item while "2024. " does not.
const QString kNumberedItem = QStringLiteral("^\\d{1,2}[.)]\\s");

// The Unicode option widens \s to blanks such as the no-break space, but [A-Z] stays ASCII, so an
// accented capital does not open a new sentence.
const std::optional<QRegularExpression>& sentenceBoundary() {
    static const std::optional<QRegularExpression> expression =
        makeRegularExpression(kSentenceBoundary, QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const std::optional<QRegularExpression>& numberedItem() {
    static const std::optional<QRegularExpression> expression =
        makeRegularExpression(kNumberedItem, QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Paragraphs that pass skip sentence splitting, so a list item of 40 words stays on one line.
bool isWholeLine(const QString& paragraph) {
    if (paragraph.startsWith(QLatin1String("- ")) || paragraph.startsWith(QStringLiteral("\u2022 ")) ||
        paragraph.endsWith(QLatin1Char(':')))
        return true;
    const auto& numbered = numberedItem();
    return numbered && numbered->match(paragraph).hasMatch();
}

// First index in [from, to) whose word equals word, or -1.
int findWord(const QStringList& words, const QString& word, int from, int to) {
    for (int i = std::max(from, 0); i < to; ++i)
        if (words.at(i) == word)
            return i;
    return -1;
}

} // namespace

std::optional<QRegularExpression> makeRegularExpression(const QString& pattern,
                                                        QRegularExpression::PatternOptions options) {
    QRegularExpression expression(pattern, options);
    if (!expression.isValid())
        return std::nullopt;
    return expression;
}

bool isFillerWord(const QString& word) {
    static const QSet<QString> fillers{
        QStringLiteral("a"),    QStringLiteral("an"),   QStringLiteral("the"), QStringLiteral("and"),
        QStringLiteral("or"),   QStringLiteral("but"),  QStringLiteral("so"),  QStringLiteral("to"),
        QStringLiteral("of"),   QStringLiteral("in"),   QStringLiteral("on"),  QStringLiteral("at"),
        QStringLiteral("for"),  QStringLiteral("with"), QStringLiteral("is"),  QStringLiteral("was"),
        QStringLiteral("it"),   QStringLiteral("i"),    QStringLiteral("i'm"), QStringLiteral("my"),
        QStringLiteral("me"),   QStringLiteral("we"),   QStringLiteral("our"), QStringLiteral("that"),
        QStringLiteral("this"), QStringLiteral("be"),   QStringLiteral("as"),  QStringLiteral("um"),
        QStringLiteral("uh"),
    };
    return fillers.contains(word);
}

QStringList sentencesOf(const QString& paragraph) {
    const auto& boundary = sentenceBoundary();
    if (!boundary)
        return {trimSpaces(paragraph)};
    QStringList pieces;
    qsizetype from = 0;
    // Blanks between sentences belong to neither piece. In "It worked. We shipped." the match
    // covers index 10, giving "It worked." and, after the loop, "We shipped.".
    for (auto it = boundary->globalMatch(paragraph); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        pieces.append(trimSpaces(paragraph.mid(from, match.capturedStart() - from)));
        from = match.capturedEnd();
    }
    pieces.append(trimSpaces(paragraph.mid(from)));
    pieces.removeAll(QString());
    return pieces;
}

QStringList sentenceChunks(const QString& paragraph) {
    if (isWholeLine(paragraph))
        return {paragraph};
    if (!sentenceBoundary())
        return {paragraph};
    const QStringList pieces = sentencesOf(paragraph);

    QStringList chunks;
    QString current;
    qsizetype currentWords = 0;
    for (const QString& piece : std::as_const(pieces)) {
        if (piece.isEmpty())
            continue;
        if (!current.isEmpty())
            current += QLatin1Char(' ');
        current += piece;
        // Pieces hold no blank at either end, so the chunk's words are the pieces' words.
        currentWords += normalizedWordCount(piece);
        if (currentWords >= kCloseAtWords) {
            chunks.append(current);
            current.clear();
            currentWords = 0;
        }
    }
    if (!current.isEmpty()) {
        // Sentences of 14, 10 and 7 words give a group of 24 and a tail of 7, which joins it for
        // 31. With no earlier line, the tail stands alone however short.
        if (!chunks.isEmpty() && currentWords <= kMergeAtMostWords)
            chunks.last() += QLatin1Char(' ') + current;
        else
            chunks.append(current);
    }
    if (chunks.isEmpty())
        return {paragraph};
    return chunks;
}

PrompterText prompterLines(const QString& text) {
    PrompterText prompter;
    for (const QString& piece : splitAtLineBreaks(text)) {
        const QString paragraph = trimSpaces(piece);
        if (!paragraph.isEmpty())
            prompter.lines += sentenceChunks(paragraph);
    }
    // Counting the finished lines keeps both lists in line order. Lines of 4 and 6 words give ends
    // of 4 and 10.
    for (const QString& line : std::as_const(prompter.lines)) {
        prompter.words += normalizedWords(line);
        prompter.lineEnds.append(int(prompter.words.size()));
    }
    return prompter;
}

bool lineReached(int line, int position, const QList<int>& lineEnds) {
    if (line < 0 || line >= lineEnds.size())
        return false;
    const int end = lineEnds.at(line);
    const int start = line == 0 ? 0 : lineEnds.at(line - 1);
    // A line of 8 words ending at 20 counts as read at 19, so a missed last word does not hold it
    // back. A two-word line from 20 to 22 needs 22, since one word early would be half the line.
    if (end - start < 3)
        return position >= end;
    return position >= end - 1;
}

int lineIndex(int position, const QStringList& lines, const QList<int>& lineEnds) {
    if (lines.isEmpty())
        return 0;
    if (lineEnds.isEmpty())
        return int(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        if (!lineReached(i, position, lineEnds))
            return i;
    return int(lines.size());
}

// Replays the whole speech from position 0 on each call; the position moves forward or stays,
// never back. A spoken word without a match is passed over.
int readAlongPosition(const QString& spoken, const PrompterText& prompter) {
    QStringList said;
    for (const QString& word : normalizedWords(spoken))
        if (!isFillerWord(word))
            said.append(word);

    // The answer keeps its fillers while the speech has lost them, so the window must reach over
    // them: for "i led the team", the spoken "led" gives position 2 and "team" gives 4.
    const QStringList& words = prompter.words;
    const QList<int>& ends = prompter.lineEnds;
    const int total = int(words.size());
    const int follow = prompter.phrase - 1;
    int position = 0;

    for (int a = 0; a < said.size(); ++a) {
        if (position >= total)
            break;
        const QString& word = said.at(a);

        // The line being read, and the next one once it is nearly read.
        int searchEnd = total;
        if (!ends.isEmpty()) {
            int current = int(ends.size()) - 1;
            for (int i = 0; i < ends.size(); ++i) {
                if (ends.at(i) > position) {
                    current = i;
                    break;
                }
            }
            // Staying in the current line keeps a common word further down from pulling the
            // position ahead. With ends 10 and 20, position 5 searches words 5 to 9; at 9 the
            // first line counts as reached, and the search runs to word 19.
            const int search =
                lineReached(current, position, ends) && current + 1 < ends.size() ? current + 1 : current;
            searchEnd = std::min(ends.at(search), total);
        }

        const int near = findWord(words, word, position, std::min(position + prompter.window, searchEnd));
        if (near >= 0) {
            position = near + 1;
            continue;
        }

        if (follow < 0 || a + follow >= said.size())
            continue;
        // A jump: the word and the next spoken words found in order, each within the five
        // answer words after the previous one.
        for (int anchor = position; anchor < total; ++anchor) {
            if (words.at(anchor) != word)
                continue;
            int previous = anchor;
            bool follows = true;
            for (int p = 1; p <= follow; ++p) {
                const int match =
                    findWord(words, said.at(a + p), previous + 1, std::min(previous + 6, total));
                if (match < 0) {
                    follows = false;
                    break;
                }
                previous = match;
            }
            if (follows) {
                // Just past the first word of the phrase: the spoken words after it then advance
                // the position through the near search in their own turn.
                position = anchor + 1;
                break;
            }
        }
    }
    return position;
}

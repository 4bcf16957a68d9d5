#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

// A suggested answer cut into the prompter's display lines, with the answer's words for
// following the user's reading. A reading position counts answer words read: 0 before the
// first word, words.size() after the last.
struct PrompterText {
    QStringList lines;
    // normalizedWords of every line, line after line.
    QStringList words;
    // For each line, the number of words up to and including it.
    QList<int> lineEnds;
    // How far ahead of the position a spoken word is looked for.
    int window = 12;
    // How many spoken words in a row re-synchronise the position after a jump.
    int phrase = 5;

    bool operator==(const PrompterText&) const = default;
};

// Cuts an answer into display lines: one per list item, heading or short paragraph, and
// whole sentences of at least 22 words each for longer paragraphs.
PrompterText prompterLines(const QString& text);

// The sentences of a text, blanks trimmed, empty ones dropped. A run of whitespace ends a
// sentence when it follows ".", "?" or "!" (optionally closed by a quote or parenthesis) and
// comes before a capital, a digit or an opening quote or parenthesis.
QStringList sentencesOf(const QString& paragraph);

// The lines of one paragraph: whole sentences grouped until a line holds 22 words; a last
// group of up to 10 words joins the line before it. List items, numbered items and
// paragraphs ending in ":" stay one line.
QStringList sentenceChunks(const QString& paragraph);

// How far the user has read: the answer position reached by matching the spoken words
// (fillers dropped) against the answer's words near the position, or after a jump, by a
// phrase of five spoken words found in order further on.
int readAlongPosition(const QString& spoken, const PrompterText& prompter);

// Whether the line counts as read at the position: lines of three or more words one word
// before their end, shorter lines at their end.
bool lineReached(int line, int position, const QList<int>& lineEnds);

// The line being read at the position: the first line not yet reached.
int lineIndex(int position, const QStringList& lines, const QList<int>& lineEnds);

// A compiled expression, or nothing when the pattern does not compile.
std::optional<QRegularExpression> makeRegularExpression(const QString& pattern,
                                                        QRegularExpression::PatternOptions options = {});

// The filler words dropped from the user's speech before matching.
bool isFillerWord(const QString& word);

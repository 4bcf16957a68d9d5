#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The words of a text as the coach compares them: lower case, NFC, cut at every character
// that is neither a letter, a mark, a number nor the straight apostrophe "'", empty pieces
// dropped. The typographic apostrophe U+2019 separates words like any punctuation.
//
// The questions the coach stores and compares are these words joined by single blanks.
QStringList normalizedWords(const QString& text);
// normalizedWords(text).size(), without building the words.
int normalizedWordCount(const QString& text);

// The answer engine of a session. Every part of the application that counts or compares
// words does it through normalizedWords and the static functions below.
class Coach : public QObject {
    Q_OBJECT

public:
    explicit Coach(QObject* parent = nullptr);

    // Pieces between whitespace, plus half (rounded down) the number of characters of
    // scripts written without blanks: Thai, Hiragana and Katakana, CJK unified ideographs.
    static int wordCount(const QString& text);

    // "?", "？" or "؟" anywhere in the text.
    static bool hasQuestionMark(const QString& text);

    // Two questions in normalised form (normalizedWords joined by single blanks) are similar
    // when equal, or when their word counts differ by at most 3 and their distinct words
    // overlap by at least 82 % (shared over all).
    static bool isSimilar(const QString& a, const QString& b);

    static constexpr double similarityThreshold = 0.82;
    static constexpr int similarWordCountSlack = 3;
};

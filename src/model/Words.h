#pragma once

#include <QString>
#include <QStringList>

// How the application counts and compares words. Every part that counts or compares words
// does it through these functions, so that one change of a rule reaches all of them.

// The words of a text as the coach compares them: lower case, NFC, cut at every character
// that is neither a letter, a mark, a number nor the straight apostrophe "'", empty pieces
// dropped. The typographic apostrophe U+2019 separates words like any punctuation.
//
// The questions the coach stores and compares are these words joined by single blanks.
QStringList normalizedWords(const QString& text);
// normalizedWords(text).size(), without building the words.
int normalizedWordCount(const QString& text);

// Pieces between whitespace, plus half (rounded down) the number of characters of scripts
// written without blanks: Thai, Hiragana and Katakana, CJK unified ideographs.
int wordCount(const QString& text);

// Number of pieces of text between U+0020 spaces, empty pieces not counted. Tabs and line
// breaks do not separate words. The follow-up and debrief rules count words this way.
int spaceSeparatedWordCount(const QString& text);

// "?", "？" or "؟" anywhere in the text.
bool hasQuestionMark(const QString& text);

// Two questions in normalised form (normalizedWords joined by single blanks) are similar when
// equal, or when their word counts differ by at most 3 and their distinct words overlap by at
// least 82 % (shared over all).
bool isSimilar(const QString& a, const QString& b);

constexpr double similarityThreshold = 0.82;
constexpr int similarWordCountSlack = 3;

#pragma once

#include <QString>

// The engine writes lower case without punctuation. A final result gets the least of what
// a reader expects back: a capital first letter, and a "?" when the text opens as a
// question (an interrogative word, or an auxiliary verb followed by "you").
QString sentenceFromEngineText(const QString& text);
bool opensAsQuestion(const QString& text);

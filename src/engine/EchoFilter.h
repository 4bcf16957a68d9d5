#pragma once

#include "model/Segment.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The microphone also hears the call through the user's speakers. These decide whether a
// text from the microphone only repeats what the call said a moment ago.

// How far back call text counts, and how recently a call segment must have changed for a
// text of one or two words to count as its echo.
constexpr qint64 echoWindowMs = 30000;
constexpr qint64 echoShortTextRecentMs = 3000;
// The share of a longer text's word pairs that must occur in the recent call text.
constexpr double echoPairShare = 0.6;

// Each word but the last joined to the next by one blank, in order; fewer than two words
// give none.
QStringList bigrams(const QStringList& words);

// Whether words (normalizedWords) only repeat what `heard` holds: one or two words when
// each occurs among them; more when at least 60 % of their word pairs (each occurrence
// counted) occur among the word pairs of `heard`. Empty words repeat nothing.
bool repeatsWords(const QStringList& words, const QStringList& heard);

// Whether text (from the microphone) is an echo of the call segments (speaker `them`) among
// segments, at the time now:
// - its words (normalizedWords) and those of the call segments changed within the last 30 s,
//   joined in transcript order, must both be non-empty;
// - a text of one or two words is an echo when every word occurs among those call words
//   while some call segment changed within the last 3 s;
// - a longer text is an echo when at least 60 % of its word pairs (each occurrence counted)
//   occur among the word pairs of the call words, which pair across segment borders.
bool isEchoOfCall(const QString& text, const QList<Segment>& segments, const QDateTime& now);

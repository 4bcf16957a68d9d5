#pragma once

#include "model/SavedSession.h"

#include <QString>

class SessionStore;

// Saved sessions as the home window shows them, for the tests, screenshots and benchmark of
// the session list and review: each with its setup, a transcript, suggested answers and,
// on request, a debrief.
namespace ReviewSamples {

// The account the view kit signs in (ViewFixture's default).
QString account();

// A suggested answer to the question, seconds after the session's start, asked a second
// before.
SavedSession::Answer answer(const SavedSession& session, const QString& question, int seconds,
                            const QString& text);

// A live interview for a role: three questions, the user's answers and two suggested
// answers (one of several lines), started hour hours after SessionSamples::at().
SavedSession live(int n, int hour = 0);
// A mock interview of three listed questions, the last one unanswered.
SavedSession mock(int n, int hour = 0);
// A long live interview as the recognizer writes one: turns alternate between a question of
// the panel and the user's answer of up to 50 s of speech (lower case, no punctuation), and
// each of the first answers questions gets a suggested answer of five paragraphs.
SavedSession interview(int n, int hour, int turns, int answers);
// The same session with a debrief of every question it rates.
SavedSession withFeedback(SavedSession session);

// Points the shared store at the test's sessions folder, writes the sessions there and
// reloads; the store lists the signed-in account's.
SessionStore& storeWith(const QList<SavedSession>& sessions);

} // namespace ReviewSamples

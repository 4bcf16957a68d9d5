#pragma once

#include "model/SavedSession.h"
#include "model/SessionSetup.h"
#include "store/SessionSummary.h"

#include <QList>
#include <QLocale>
#include <QString>

// The texts the session list and the review make of a saved session.
namespace SessionText {

// A duration as the list and the review show it: whole seconds (cut towards zero) up to
// 59 as "59s", then whole minutes as "1 min", "180 min"; no hours.
QString durationText(double seconds);

// Seconds from the session's start to its end (negative when the end lies before).
double durationSeconds(const SavedSession& session);
double durationSeconds(const SessionSummary& session);

// Whether the session ran as a mock interview.
bool isMock(const SessionSummary& session);

// The row's line under the title: start (abbreviated date and time, local), duration and
// the number of suggested answers: "Mar 1, 2025, 2:00 PM · 10 min · 2 answers", "… · 1 answer".
QString rowDetail(const SessionSummary& session, const QLocale& locale = QLocale());
// The same line as the row draws it in a narrow list: it wraps only between its parts,
// never inside a date or a count.
QString wrappingRowDetail(const SessionSummary& session, const QLocale& locale = QLocale());

// The review header's line under the title: start (weekday, date and time written out,
// local) and duration.
QString headerDetail(const SavedSession& session, const QLocale& locale = QLocale());

// "Key points", "Conversational", "Simple", "More human", "Step by step", "STAR story".
QString structureLabel(SessionSetup::Structure structure);

// One row of the review's setup card.
struct SetupRow {
    QString label;
    QString value;
    bool operator==(const SetupRow&) const = default;
};

// The setup card's rows, in order: Type, Role, Resume, Answers, Model, then Questions for a
// mock interview, then Notes when the note holds more than blanks.
QList<SetupRow> setupRows(const SessionSetup& setup);

} // namespace SessionText

/*
 * Turns saved sessions, their summaries and their setups into display text, keeping no state
 * between calls. Both forms of the row detail take their parts from rowDetailParts, so they differ
 * only in spaces and separators. All duration texts go through durationSeconds and then
 * durationText, which keeps the list and the review header in step.
 */
#include "app/SessionText.h"

#include "model/CountText.h"
#include "model/DateText.h"
#include "platform/Clock.h"

#include <cmath>

namespace SessionText {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QString lengthLabel(SessionSetup::Length length) {
    switch (length) {
    case SessionSetup::Length::short_:
        return QStringLiteral("Short");
    case SessionSetup::Length::medium:
        return QStringLiteral("Medium");
    case SessionSetup::Length::long_:
        return QStringLiteral("Long");
    }
    // Reached only by a value that is no enumerator. Without a default label the compiler can warn
    // when a new length has no text here.
    return {};
}

// The row detail's parts, in order: start, duration, suggested answers.
QStringList rowDetailParts(const SessionSummary& session, const QLocale& locale) {
    return {abbreviatedDateTime(session.startedAt, locale), durationText(durationSeconds(session)),
            countText(session.answerCount, QStringLiteral("answer"), QStringLiteral("answers"))};
}

} // namespace

QString durationText(double seconds) {
    // Cut before the comparison, so 59.9 gives "59s" rather than "1 min". A negative length stays
    // in the seconds branch.
    const qint64 whole = qint64(std::trunc(seconds));
    if (whole <= 59)
        return QString::number(whole) + QStringLiteral("s");
    // Integer division drops the seconds left over: 119 gives "1 min", 120 gives "2 min".
    return QString::number(whole / 60) + QStringLiteral(" min");
}

double durationSeconds(const SavedSession& session) {
    return secondsBetween(session.startedAt, session.endedAt);
}

double durationSeconds(const SessionSummary& session) {
    return secondsBetween(session.startedAt, session.endedAt);
}

bool isMock(const SessionSummary& session) {
    return session.isMock();
}

QString rowDetail(const SessionSummary& session, const QLocale& locale) {
    return rowDetailParts(session, locale).join(kSeparator);
}

QString wrappingRowDetail(const SessionSummary& session, const QLocale& locale) {
    // No-break spaces inside each part and before each dot: a line can end only after a dot.
    QStringList parts = rowDetailParts(session, locale);
    for (QString& part : parts)
        part.replace(QLatin1Char(' '), QChar::Nbsp);
    // kSeparator would not do here: the plain space before its dot would let a line start with the
    // dot.
    return parts.join(QString(QChar::Nbsp) + QStringLiteral("· "));
}

QString headerDetail(const SavedSession& session, const QLocale& locale) {
    return completeDateTime(session.startedAt, locale) + kSeparator + durationText(durationSeconds(session));
}

QString structureLabel(SessionSetup::Structure structure) {
    using S = SessionSetup::Structure;
    switch (structure) {
    case S::points:
        return QStringLiteral("Key points");
    case S::conversational:
        return QStringLiteral("Conversational");
    case S::simple:
        return QStringLiteral("Simple");
    case S::human:
        return QStringLiteral("More human");
    case S::steps:
        return QStringLiteral("Step by step");
    case S::star:
        return QStringLiteral("STAR story");
    }
    return {};
}

QList<SetupRow> setupRows(const SessionSetup& setup) {
    // Only an empty text becomes a dash; one made of blanks is shown as it is.
    const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("—") : text; };
    const bool mock = setup.kind == SessionSetup::Kind::mock;
    // These rows are there for either kind of session. A model that is unset and one that is set
    // but empty both read "Server default".
    QList<SetupRow> rows{
        {QStringLiteral("Type"), mock ? QStringLiteral("Mock interview") : QStringLiteral("Live interview")},
        {QStringLiteral("Role"), orDash(setup.roleTitle)},
        {QStringLiteral("Resume"), orDash(setup.resumeName)},
        {QStringLiteral("Answers"), structureLabel(setup.structure) + kSeparator + lengthLabel(setup.length) +
                                        kSeparator + displayName(setup.english)},
        {QStringLiteral("Model"),
         setup.model && !setup.model->isEmpty() ? *setup.model : QStringLiteral("Server default")},
    };
    if (mock) {
        const QString source = setup.questionSource == SessionSetup::QuestionSource::list
                                   ? QStringLiteral("your own list")
                                   : QStringLiteral("suggested for the role");
        // The number is the size of questionList() whichever source is named, so five listed
        // questions read "5 · your own list".
        rows.append({QStringLiteral("Questions"),
                     QString::number(setup.questionList().size()) + kSeparator + source});
    }
    // Trimming serves the test alone; the row shows the note with its own blanks and line breaks.
    if (!setup.extraContext.trimmed().isEmpty())
        rows.append({QStringLiteral("Notes"), setup.extraContext});
    return rows;
}

} // namespace SessionText

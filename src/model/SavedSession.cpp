/*
 * Turns a session into its outward forms: JSON for the file, a time-ordered list of entries, and a
 * Markdown report. encode builds on the toJson methods of the session and its parts; markdown
 * builds on title and timeline. Reading goes the other way, through SavedSessionReader. Equality
 * compares texts with canonicallyEqual, since a text read from a file comes back in NFC and may
 * differ in code points from the one written.
 */
#include "model/SavedSession.h"

#include "model/DateText.h"
#include "model/SavedSessionReader.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

// Two absent texts are equal; an absent one differs from a present empty one. Once the first test
// has passed, a value in a means there is one in b, so both can be dereferenced.
bool sameOptionalText(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

// Puts line breaks between the points but none after the last, so the caller adds the break that
// closes the list. An empty list adds nothing.
void appendList(QString& out, const QStringList& points) {
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += QStringLiteral("- ") + points.at(i);
    }
}

} // namespace

// Turn

QJsonObject SavedSession::Turn::toJson() const {
    return QJsonObject{{QStringLiteral("speaker"), speaker},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("at"), dateTimeText(at)}};
}

// QDateTime compares moments, so the same time given in UTC and in a local zone is equal.
bool SavedSession::Turn::operator==(const Turn& other) const {
    return canonicallyEqual(speaker, other.speaker) && canonicallyEqual(text, other.text) && at == other.at;
}

// Answer

QJsonObject SavedSession::Answer::toJson() const {
    QJsonObject object{{QStringLiteral("question"), question},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("at"), dateTimeText(at)}};
    // The tests ask whether there is a value, not whether it is zero: a firstWordMs of 0 is
    // written, an absent one leaves no key.
    if (askedAt)
        object.insert(QStringLiteral("askedAt"), dateTimeText(*askedAt));
    if (trigger)
        object.insert(QStringLiteral("trigger"), *trigger);
    if (firstWordMs)
        object.insert(QStringLiteral("firstWordMs"), *firstWordMs);
    if (waitMs)
        object.insert(QStringLiteral("waitMs"), *waitMs);
    return object;
}

bool SavedSession::Answer::operator==(const Answer& other) const {
    return canonicallyEqual(question, other.question) && canonicallyEqual(text, other.text) &&
           at == other.at && askedAt == other.askedAt && sameOptionalText(trigger, other.trigger) &&
           firstWordMs == other.firstWordMs && waitMs == other.waitMs;
}

// Session

QJsonObject SavedSession::toJson() const {
    // Both arrays go into the file in stored order, and even when empty, because the reader
    // refuses a session without these keys.
    QJsonArray turnArray;
    for (const Turn& turn : turns)
        turnArray.append(turn.toJson());
    QJsonArray answerArray;
    for (const Answer& answer : answers)
        answerArray.append(answer.toJson());
    QJsonObject object{{QStringLiteral("id"), uuidUpper(id)},
                       {QStringLiteral("startedAt"), dateTimeText(startedAt)},
                       {QStringLiteral("endedAt"), dateTimeText(endedAt)},
                       {QStringLiteral("turns"), turnArray},
                       {QStringLiteral("answers"), answerArray}};
    if (setup)
        object.insert(QStringLiteral("setup"), setup->toJson());
    if (feedback)
        object.insert(QStringLiteral("feedback"), feedback->toJson());
    if (account)
        object.insert(QStringLiteral("account"), *account);
    return object;
}

QByteArray SavedSession::encode() const {
    // A text "a/b" is stored as "a\/b"; JSON reads that escape as a plain slash, so decode gives
    // "a/b" back.
    QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
    // Outside strings the JSON text has no "/", and in UTF-8 the byte never occurs inside
    // another character, so every one of them is a slash inside a string.
    bytes.replace("/", "\\/");
    return bytes;
}

SavedSession SavedSession::decode(const QByteArray& bytes) {
    return SavedSessionReader::read(bytes);
}

QString SavedSession::title() const {
    // A setup with an empty role title counts like no setup, so the report heading does not start
    // with an empty title.
    if (setup && !setup->roleTitle.isEmpty())
        return setup->roleTitle;
    return QStringLiteral("Interview");
}

bool SavedSession::needsDebrief() const {
    // Without a setup the session is not a mock one, and the answers alone decide.
    const bool mock = setup && setup->kind == SessionSetup::Kind::mock;
    return mock || !answers.isEmpty();
}

QList<SavedSession::Entry> SavedSession::timeline() const {
    // Turns first, then answers, each in stored order; the stable sort keeps a turn before an
    // answer of the same time.
    QList<Entry> entries;
    entries.reserve(turns.size() + answers.size());
    for (const Turn& turn : turns)
        entries.append(turn);
    for (const Answer& answer : answers)
        entries.append(answer);
    // Works for both kinds because Turn and Answer each have a member called at; a further kind of
    // entry would need one too.
    const auto timeOf = [](const Entry& entry) {
        return std::visit([](const auto& item) { return item.at; }, entry);
    };
    // The comparison must stay a strict less-than: with <= two entries of equal time would each
    // come before the other, which the sort does not allow.
    std::stable_sort(entries.begin(), entries.end(),
                     [&timeOf](const Entry& a, const Entry& b) { return timeOf(a) < timeOf(b); });
    return entries;
}

QString SavedSession::markdown(const QLocale& locale) const {
    QString out;
    out += QStringLiteral("# ") + title() + QStringLiteral(", ") + abbreviatedDateTime(startedAt, locale) +
           QStringLiteral("\n\n");

    if (feedback) {
        out += QStringLiteral("## Practice report: ") + SessionFeedback::label(feedback->overall.rating) +
               QStringLiteral("\n\n") + feedback->overall.summary + QStringLiteral("\n\n");
        // A list without points loses its heading too, so the report shows no empty section.
        if (!feedback->overall.focus.isEmpty()) {
            out += QStringLiteral("Focus next time:\n");
            appendList(out, feedback->overall.focus);
            out += QStringLiteral("\n\n");
        }
        int number = 0;
        for (const SessionFeedback::Item& item : feedback->items) {
            // arg works on the literal before the question is joined on, so a "%1" inside a
            // question stays as it is. The number is raised before use, so items count from 1.
            out += QStringLiteral("### %1. ").arg(++number) + item.question + QStringLiteral(" (") +
                   SessionFeedback::label(item.rating) + QStringLiteral(")\n\n");
            out += QStringLiteral("**You said:** ") +
                   (item.answer.isEmpty() ? QStringLiteral("(nothing)") : item.answer) +
                   QStringLiteral("\n\n");
            if (!item.strengths.isEmpty()) {
                out += QStringLiteral("What worked:\n");
                appendList(out, item.strengths);
                out += QStringLiteral("\n\n");
            }
            if (!item.missing.isEmpty()) {
                out += QStringLiteral("Missing:\n");
                appendList(out, item.missing);
                out += QStringLiteral("\n\n");
            }
            if (!item.tip.isEmpty())
                out += QStringLiteral("Tip: ") + item.tip + QStringLiteral("\n\n");
        }
        // Separates the transcript from the debrief; without a debrief the entries follow the
        // title directly.
        out += QStringLiteral("## Full transcript\n\n");
    }

    for (const Entry& entry : timeline()) {
        if (const Turn* turn = std::get_if<Turn>(&entry)) {
            out += QStringLiteral("**") + turn->speaker + QStringLiteral(":** ") + turn->text +
                   QStringLiteral("\n\n");
        } else {
            out += QStringLiteral("_Suggested answer:_\n");
            // Each line gets its own "> " so that the whole answer stays in the quote: the lines
            // "a" and "b" become "> a" and "> b". The question and the timings of an answer are
            // not shown.
            const QStringList lines = splitAtLineBreaks(std::get<Answer>(entry).text);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    out += QLatin1Char('\n');
                out += QStringLiteral("> ") + lines.at(i);
            }
            out += QStringLiteral("\n\n");
        }
    }
    return out;
}

// Lists compare element by element, so the same turns in another stored order make a different
// session, even if timeline would show them alike. Two absent setups or debriefs are equal.
bool SavedSession::operator==(const SavedSession& other) const {
    return id == other.id && startedAt == other.startedAt && endedAt == other.endedAt &&
           turns == other.turns && answers == other.answers && setup == other.setup &&
           feedback == other.feedback && sameOptionalText(account, other.account);
}

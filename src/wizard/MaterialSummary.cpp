/*
 * Reads a workspace reply into a few texts and counts, and turns those into the rows of the
 * summary card. fromWorkspace does all the reading of JSON, so rows works on plain values and only
 * chooses wording, symbol and colour. previewLine picks the line of a longer text that a row
 * quotes. dashboardURL uses nothing of the summary and only builds an address.
 */
#include "wizard/MaterialSummary.h"

#include "model/CountText.h"
#include "model/Error.h"
#include "model/JsonFields.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"
#include "service/Account.h"
#include "ui/Palette.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

const QString kDot = QStringLiteral(" · ");

// Whether a line says something a preview can start with: a lower-case letter, or a letter of
// a script without letter case (Chinese, Japanese, Thai).
bool isMeaningful(const QString& line) {
    // Whole code points, so a letter stored as two surrogates is tested as one letter.
    const QList<uint> codePoints = line.toUcs4();
    for (const uint c : codePoints) {
        if (QChar::isLower(c))
            return true;
        // A letter without case is neither upper nor title case and is unchanged by both
        // conversions. "中" passes; "A" does not, so a line all in capitals such as "WORK HISTORY"
        // is not meaningful.
        if (QChar::isLetter(c) && !QChar::isUpper(c) && !QChar::isTitleCase(c) && QChar::toUpper(c) == c &&
            QChar::toLower(c) == c)
            return true;
    }
    return false;
}

// The first characters of a text as a reader counts them (user-perceived characters).
QString firstCharacters(const QString& text, int count, bool* cut) {
    // Counting grapheme boundaries keeps a cut from splitting an emoji or parting a letter from
    // its accent. The finder starts at 0, so the first boundary found ends the first character:
    // for "abcde" and a count of 3 the third is at 3, giving "abc" and cut true.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count) {
            const qsizetype end = finder.position();
            *cut = end < text.size();
            return text.left(end);
        }
    }
    *cut = false;
    // The text has fewer characters than count, or none, and is returned whole.
    return text;
}

// Makes an absent number an error that names its key, as in: "rating" is missing.
qint64 requiredWholeNumber(const QJsonObject& object, const char* key) {
    const std::optional<qint64> number = JsonFields::optionalWholeNumber(object, key);
    if (!number)
        throw JsonError(QStringLiteral("\"%1\" is missing.").arg(QLatin1String(key)));
    return *number;
}

QString wordCountText(const QString& text) {
    // With Unicode properties \s also matches spaces such as the no-break space, so words joined
    // by one count separately.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // A run of white space separates once, and skipping empty parts makes an empty text count 0
    // words instead of 1.
    const qsizetype words = text.trimmed().split(whiteSpace, Qt::SkipEmptyParts).size();
    return countText(words, QStringLiteral("word"), QStringLiteral("words"), QLocale());
}

bool hasContent(const QString& text) {
    return !text.trimmed().isEmpty();
}

} // namespace

// The role and the stories are read unconditionally, while material, questions and feedback are
// read only if present; an absent one leaves its counts or text untouched. Errors are not caught
// here, so the caller gets a complete summary or an exception, never half a summary.
MaterialSummary MaterialSummary::fromWorkspace(const QJsonValue& reply) {
    const QJsonObject workspace = JsonFields::object(reply, "The workspace");
    const QJsonObject role = JsonFields::object(workspace.value(QLatin1String("role")), "\"role\"");
    const QJsonArray stories = JsonFields::array(workspace, "stories");

    MaterialSummary summary;
    const QString roleBackground = JsonFields::optionalText(role, "background").value_or(QString());
    QString generalBackground;
    if (JsonFields::isPresent(workspace, "material")) {
        const QJsonObject material =
            JsonFields::object(workspace.value(QLatin1String("material")), "\"material\"");
        generalBackground = JsonFields::text(material, "background");
        // The results of these two calls are dropped, so they can matter only by refusing a reply;
        // the principles shown are the role's own, read below.
        JsonFields::text(material, "principles");
        JsonFields::optionalText(material, "principlesFrom");
    }
    // The role's own background replaces the general one; the two are not joined. The flag is true
    // only if the general text is really used: with both empty it stays false.
    summary.experience = roleBackground.isEmpty() ? generalBackground : roleBackground;
    summary.experienceGeneral = roleBackground.isEmpty() && !generalBackground.isEmpty();
    summary.principles = JsonFields::optionalText(role, "principles").value_or(QString());
    summary.instructions = JsonFields::optionalText(role, "notes").value_or(QString());
    summary.stories = stories.size();

    if (JsonFields::isPresent(workspace, "questions")) {
        const QJsonArray questions = JsonFields::array(workspace, "questions");
        summary.bankQuestions = questions.size();
        for (const QJsonValue& value : questions) {
            const QJsonObject question = JsonFields::object(value, "A question");
            // A question with another status, or none, counts only in the total: one approved, one
            // of another status and one without any give 1 of 3.
            if (JsonFields::optionalText(question, "answer_status") == QLatin1String("approved"))
                ++summary.bankApproved;
        }
    }
    if (JsonFields::isPresent(workspace, "feedback")) {
        for (const QJsonValue& value : JsonFields::array(workspace, "feedback")) {
            const qint64 rating = requiredWholeNumber(JsonFields::object(value, "A rating"), "rating");
            // Only 1 and -1 count. Any other whole number, 0 included, is accepted and adds to
            // neither, whereas a missing rating fails the whole reply.
            summary.liked += rating == 1 ? 1 : 0;
            summary.disliked += rating == -1 ? 1 : 0;
        }
    }
    return summary;
}

// Background, Answer bank, Stories and Your ratings get a row in either branch; the two older
// fields only when they have text, so there are four to six rows. MaterialStep's kAlwaysShown
// repeats those four titles in this order for its loading card, so a change to them here has to be
// made there too.
QList<MaterialSummary::Row> MaterialSummary::rows() const {
    const QString done = QStringLiteral("checkmark.circle.fill");
    const QColor& good = Palette::accentSoft();
    QList<Row> rows;

    // Trimmed before the test, so a background of white space alone reads as empty.
    const QString background = experience.trimmed();
    if (background.isEmpty())
        rows.append(
            {QStringLiteral("circle"), Palette::textSecondary(), QStringLiteral("Background"),
             QStringLiteral("Empty. Optional: answers work from your resume; add project detail on the "
                            "dashboard's Material tab.")});
    else
        rows.append({done, good, QStringLiteral("Background"),
                     QStringLiteral("About ") + wordCountText(background) +
                         (experienceGeneral ? QStringLiteral(" (your earlier general notes)") : QString()) +
                         kDot + QStringLiteral("starts: ") + previewLine(background)});

    if (hasContent(principles))
        rows.append({done, good, QStringLiteral("How I work"),
                     QStringLiteral("Older field, still used") + kDot + previewLine(principles)});
    if (hasContent(instructions))
        rows.append({done, good, QStringLiteral("Answer instructions"),
                     QStringLiteral("Older field, still used") + kDot + previewLine(instructions)});

    // Decided by approved answers, not by questions: five questions with none approved still show
    // the empty row. The verb is part of the counted noun so that it agrees with the total, as in
    // "1 of 5 questions have".
    if (bankApproved < 1)
        rows.append(
            {QStringLiteral("circle"), Palette::textSecondary(), QStringLiteral("Answer bank"),
             QStringLiteral("No approved answers yet. Optional: prepare them on the Questions tab.")});
    else
        rows.append(
            {done, good, QStringLiteral("Answer bank"),
             QString::number(bankApproved) + QStringLiteral(" of ") +
                 countText(bankQuestions, QStringLiteral("question has"), QStringLiteral("questions have")) +
                 QStringLiteral(" your approved answer. The same question shows it as written "
                                "(Conversational, Medium); a similar one builds on it.")});

    // Missing stories are the one gap shown in amber; the other empty rows use the secondary
    // colour.
    if (stories < 1)
        rows.append({QStringLiteral("exclamationmark.circle"), Palette::amber(), QStringLiteral("Stories"),
                     QStringLiteral("None for this role: answers use your resume and background")});
    else
        rows.append({done, good, QStringLiteral("Stories"),
                     countText(stories, QStringLiteral("story"), QStringLiteral("stories")) +
                         QStringLiteral(" for this role")});

    // A rating of either sort is enough: none liked and one disliked gives "0 up, 1 down".
    if (liked + disliked < 1)
        rows.append({QStringLiteral("hand.thumbsup"), Palette::textSecondary(),
                     QStringLiteral("Your ratings"),
                     QStringLiteral("None yet: rate answers with the thumbs during the session")});
    else
        rows.append(
            {QStringLiteral("hand.thumbsup.fill"), good, QStringLiteral("Your ratings"),
             QStringLiteral("%1 up, %2 down. Answers to similar questions build on the ones you liked "
                            "and avoid the problems you flagged.")
                 .arg(liked)
                 .arg(disliked)});
    return rows;
}

// Returns the first line worth quoting, or an empty string if there is none. In "# Work", "WORK
// HISTORY", "- Led two teams" the first is skipped for its "#", the second for having no
// lower-case letter, and the third loses its mark and gives "Led two teams".
QString MaterialSummary::previewLine(const QString& text) {
    // Matches a bullet, or digits with a dot or bracket after them, plus the space that follows:
    // "12) Built" becomes "Built". It is anchored to the start, so only one mark goes and "- 1.
    // Plan" keeps "1. Plan".
    static const QRegularExpression listMark(QStringLiteral("^([-*•]|\\d+[.)])\\s*"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& piece : splitAtLineBreaks(text)) {
        QString line = trimSpaces(piece);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || !isMeaningful(line))
            continue;
        line.remove(listMark);
        bool cut = false;
        // A line of exactly 90 characters is shown whole; a longer one shows 90 and the ellipsis
        // on top.
        const QString shown = firstCharacters(line, 90, &cut);
        return cut ? shown + QStringLiteral("…") : shown;
    }
    return {};
}

std::optional<QUrl> MaterialSummary::dashboardURL(const std::optional<QUuid>& roleId,
                                                  const std::optional<QUrl>& serverURL) {
    // Without a role or a server there is no address; MaterialStep then hides its link.
    if (!roleId || !serverURL)
        return std::nullopt;
    return Account::endpointURL(*serverURL, QStringLiteral("dashboard/roles/") + uuidLower(*roleId));
}

/*
 * Keeps the question list as a single string and derives the rows from it on demand. The row
 * actions read rows(), change the copy and hand it to write(), which also forgets the last cut;
 * setText and paste go through SessionSetup's limits instead and record what was lost.
 */
#include "wizard/QuestionLines.h"

#include "model/CountText.h"
#include "model/TextNormal.h"

#include <QRegularExpression>

namespace {

const QString kQuestion = QStringLiteral("question");
const QString kQuestions = QStringLiteral("questions");

} // namespace

QStringList QuestionLines::rows() const {
    // Splitting an empty string would give one empty row, so m_blank decides between that row and
    // none.
    if (m_text.isEmpty())
        return m_blank ? QStringList{QString()} : QStringList();
    return m_text.split(QLatin1Char('\n'));
}

QString QuestionLines::line(int index) const {
    const QStringList all = rows();
    return index >= 0 && index < all.size() ? all.at(index) : QString();
}

void QuestionLines::write(const QStringList& rows) {
    m_text = rows.join(QLatin1Char('\n'));
    m_cut = {};
}

void QuestionLines::setText(const QString& text) {
    m_cut = SessionSetup::capQuestions(text);
    m_text = m_cut.text;
}

QString QuestionLines::cutNote(const SessionSetup::CappedQuestions& cut) {
    if (!cut.changed())
        return {};
    QStringList parts;
    if (cut.dropped > 0)
        parts << QStringLiteral("left out ") + countText(cut.dropped, kQuestion, kQuestions);
    if (cut.shortened > 0)
        parts << QStringLiteral("shortened ") + countText(cut.shortened, kQuestion, kQuestions);
    QString text = parts.join(QStringLiteral(" and "));
    text[0] = text[0].toUpper();
    return text + QStringLiteral(": a list holds at most %1 questions of up to %2 characters.")
                      .arg(SessionSetup::maximumQuestions)
                      .arg(SessionSetup::maximumQuestionLength);
}

void QuestionLines::setLine(int index, const QString& text) {
    QStringList all = rows();
    if (index < 0 || index >= all.size())
        return;
    // The replacement below swaps one character for one, so the row keeps the length it was cut to
    // here.
    QString single = SessionSetup::capQuestion(text);
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    all[index] = single;
    // If this only row is now empty, the joined text is empty too, and without the flag the row
    // would vanish while the user is still in it.
    if (all.size() == 1)
        m_blank = true;
    write(all);
}

int QuestionLines::insertLine(int after) {
    QStringList all = rows();
    if (all.size() >= SessionSetup::maximumQuestions)
        return -1;
    // With three rows, -1 gives 0, 1 gives 2, and 2 or anything above gives 3, the end.
    const int at = int(qBound(qsizetype(0), qsizetype(after) + 1, all.size()));
    all.insert(at, QString());
    if (all.size() == 1)
        m_blank = true;
    write(all);
    return at;
}

void QuestionLines::move(int index, int step) {
    QStringList all = rows();
    const int other = index + step;
    // Both ends are checked, so moving the first row up or the last one down leaves the text and
    // the last cut alone.
    if (index < 0 || index >= all.size() || other < 0 || other >= all.size())
        return;
    all.swapItemsAt(index, other);
    write(all);
}

void QuestionLines::remove(int index) {
    QStringList all = rows();
    if (index < 0 || index >= all.size())
        return;
    all.removeAt(index);
    if (all.isEmpty())
        m_blank = false;
    write(all);
}

void QuestionLines::removeAll() {
    m_blank = false;
    m_text.clear();
}

bool QuestionLines::paste(const QString& clipboard) {
    const QStringList pasted = pastedQuestions(clipboard);
    if (pasted.isEmpty())
        return false;
    QStringList kept;
    for (const QString& row : rows()) {
        const QString trimmed = trimSpaces(row);
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    // The kept and the pasted questions are capped together, so the limit counts both.
    const SessionSetup::CappedQuestions cut =
        SessionSetup::capQuestions((kept + pasted).join(QLatin1Char('\n')));
    m_text = cut.text;
    m_cut = cut;
    return true;
}

QStringList QuestionLines::pastedQuestions(const QString& clipboard) {
    static const QRegularExpression listMarker(QStringLiteral("^\\s*(?:[-*•–]|\\d{1,2}[.)])\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QStringList questions;
    for (QString piece : splitAtLineBreaks(clipboard)) {
        // The pattern is anchored, so one marker goes: "2) Why us?" becomes "Why us?", and "- 1.
        // Why us?" keeps its "1.". Three digits, as in "100. Why us?", don't match and stay.
        piece.remove(listMarker);
        piece = trimSpaces(piece);
        if (!piece.isEmpty())
            questions.append(piece);
    }
    return questions;
}

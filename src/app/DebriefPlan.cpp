/*
 * Turns a saved session into what its debrief draws: which panel is on top, the cards, and
 * suggested answers as rich text. The functions keep no state, so a caller asks again whenever the
 * session changes. Cards join three lists, the question pairs setting their number and order, and
 * suggestedHtml() styles the pieces that suggestedLines() cuts.
 */
#include "app/DebriefPlan.h"

#include "store/FeedbackService.h"
#include "ui/Palette.h"
#include "ui/PrompterLine.h"

namespace DebriefPlan {

Section section(const SavedSession& session, bool analysing, const std::optional<QString>& error) {
    if (session.feedback)
        return Section::result;
    // Tested before the error, so a retry shows its progress even while an earlier failure is
    // still passed in.
    if (analysing)
        return Section::analysing;
    return error ? Section::failed : Section::invite;
}

QString resultTitle(const SavedSession& session) {
    const bool mock = session.setup && session.setup->kind == SessionSetup::Kind::mock;
    return mock ? QStringLiteral("Practice report") : QStringLiteral("Interview debrief");
}

QList<Card> cards(const SavedSession& session) {
    const QList<FeedbackService::QuestionPair> pairs = FeedbackService::questionPairs(session);
    QList<Card> cards;
    cards.reserve(pairs.size());
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        Card card;
        card.number = int(i) + 1;
        card.question = pairs.at(i).question;
        card.answer = pairs.at(i).answer;
        // Fewer items than pairs is fine: with three pairs and two items, the third card has no
        // feedback.
        if (session.feedback && i < session.feedback->items.size())
            card.feedback = session.feedback->items.at(i);
        // Walks from the end so that the latest match wins: for answers to A, B, A, card A takes
        // the third. Without a match, suggested stays unset.
        for (auto answer = session.answers.crbegin(); answer != session.answers.crend(); ++answer) {
            if (answer->question == card.question) {
                card.suggested = answer->text;
                break;
            }
        }
        cards.append(card);
    }
    return cards;
}

QStringList suggestedLines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString suggestedHtml(const QString& text, qreal px) {
    const QString paragraph = QStringLiteral("<p style=\"margin:0 0 3px 0;%1\">%2</p>");
    QString html;
    for (const QString& raw : suggestedLines(text)) {
        const PrompterLine line(raw, false, px);
        const QString shown = line.text();
        switch (line.kind()) {
        case PrompterLineKind::heading:
            // The two-argument arg() fills both places in one pass, so a "%1" inside the answer's
            // text is left as it is. At px 13 the heading is 10 px (10.4 rounded).
            html +=
                paragraph.arg(QStringLiteral(" margin-top:4px; font-size:%1px; font-weight:700; color:%2;")
                                  .arg(qRound(0.8 * px))
                                  .arg(line.colour().value_or(Palette::accentSoft()).name()),
                              shown.toHtmlEscaped());
            break;
        case PrompterLineKind::bullet:
            html += paragraph.arg(
                QStringLiteral(" margin-left:%1px;").arg(qRound(0.2 * px)),
                QStringLiteral("<span style=\"color:%1; font-weight:700\">\u2022</span>&nbsp;%2")
                    .arg(Palette::accent().name(), shown.toHtmlEscaped()));
            break;
        case PrompterLineKind::plain:
            // Cut before escaping, because boldLength() counts characters of the unescaped text:
            // in "R&D: x" the "&" grows to "&amp;", which would shift the cut.
            html += paragraph.arg(QString(), line.boldLength() > 0
                                                 ? QStringLiteral("<b>%1</b>%2")
                                                       .arg(shown.left(line.boldLength()).toHtmlEscaped(),
                                                            shown.mid(line.boldLength()).toHtmlEscaped())
                                                 : shown.toHtmlEscaped());
            break;
        }
    }
    return html;
}

} // namespace DebriefPlan

/*
 * Turns the coach's rating into the row's wording, symbols and next step, without keeping state,
 * so RatingRow can ask again at every refresh.
 */
#include "panel/RatingRules.h"

const QStringList& RatingRules::reasons() {
    static const QStringList list{
        QStringLiteral("Made something up"),
        QStringLiteral("Wrong example"),
        QStringLiteral("Didn't answer the question"),
        QStringLiteral("Too long"),
        QStringLiteral("Too generic"),
        QStringLiteral("Copied my resume"),
    };
    return list;
}

QString RatingRules::statusText(std::optional<int> rating, const QString& reason) {
    if (rating == 1)
        return QStringLiteral("Saved as a good answer for this role");
    // The listed reasons are capitalised for their buttons, so "Too long" is lowered here to read
    // "Noted: too long".
    if (rating == -1)
        return reason.isEmpty() ? QStringLiteral("Noted: not right")
                                : QStringLiteral("Noted: ") + reason.toLower();
    return QStringLiteral("Rate this answer");
}

// No rating and a thumbs-up both lead to askWhy.
RatingRules::ThumbsDown RatingRules::thumbsDown(std::optional<int> rating) {
    return rating == -1 ? ThumbsDown::withdraw : ThumbsDown::askWhy;
}

QString RatingRules::thumbSymbol(const QString& symbol, bool selected) {
    return selected ? symbol + QStringLiteral(".fill") : symbol;
}

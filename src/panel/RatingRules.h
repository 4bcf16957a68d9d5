#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// How the rating row reads and answers the coach's rating of the shown answer (1 good, -1 not
// right, none).
class RatingRules {
public:
    // The reasons offered with a "not right", in the order shown.
    static const QStringList& reasons();

    // The status beside the thumbs.
    static QString statusText(std::optional<int> rating, const QString& reason);

    // What a press on thumbs-down does: a "not right" given already is withdrawn (the coach
    // withdraws a rating given again with the same reason); otherwise the user is first asked
    // why, and nothing is rated until a reason or "Skip" is chosen.
    enum class ThumbsDown { askWhy, withdraw };
    static ThumbsDown thumbsDown(std::optional<int> rating);

    // The symbol of a thumb, filled while its rating is given.
    static QString thumbSymbol(const QString& symbol, bool selected);
};

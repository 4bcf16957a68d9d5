/*
 * Turns the setup's enumerations into the wording the options form shows, and decides when an
 * answer may be rewritten. Lengths and text sizes take their titles from their raw values, whereas
 * each structure has a title and symbol written out here.
 */
#include "panel/AnswerOptionsRules.h"

#include "model/RawValue.h"

namespace {
// The titles follow allCases, so a title's position is the index that AnswerOptions turns back
// into a case.
template <typename E> QStringList capitalisedCases() {
    QStringList titles;
    for (E value : allCases<E>()) {
        QString raw = rawValue(value);
        // An empty string has no first character to replace.
        if (!raw.isEmpty())
            raw[0] = raw[0].toUpper();
        titles << raw;
    }
    return titles;
}
} // namespace

AnswerOptionsRules::StyleLabel AnswerOptionsRules::styleLabel(SessionSetup::Structure structure) {
    using S = SessionSetup::Structure;
    switch (structure) {
    case S::points:
        return {QStringLiteral("Key points"), QStringLiteral("list.bullet")};
    case S::conversational:
        return {QStringLiteral("Conversational"), QStringLiteral("text.bubble")};
    case S::simple:
        return {QStringLiteral("Simple"), QStringLiteral("leaf")};
    case S::human:
        return {QStringLiteral("More human"), QStringLiteral("face.smiling")};
    case S::steps:
        return {QStringLiteral("Step by step"), QStringLiteral("list.number")};
    case S::star:
        return {QStringLiteral("STAR story"), QStringLiteral("star")};
    }
    // Reached only by a value outside the named cases; it gives an empty title and symbol.
    return {};
}

QStringList AnswerOptionsRules::lengthTitles() {
    return capitalisedCases<SessionSetup::Length>();
}

QStringList AnswerOptionsRules::textSizeTitles() {
    return capitalisedCases<SessionSetup::TextSize>();
}

bool AnswerOptionsRules::canRewrite(const std::optional<Coach::Suggestion>& suggestion) {
    return suggestion && !suggestion->isStreaming;
}

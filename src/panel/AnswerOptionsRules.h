#pragma once

#include "engine/Coach.h"
#include "model/SessionSetup.h"

#include <QString>
#include <QStringList>
#include <optional>

// The answer options' wording and rules.
class AnswerOptionsRules {
public:
    // How an answer structure is offered: its title and symbol.
    struct StyleLabel {
        QString title;
        QString symbol;
        bool operator==(const StyleLabel&) const = default;
    };
    static StyleLabel styleLabel(SessionSetup::Structure structure);

    // The titles of the lengths and of the text sizes, in their order: each raw value with a
    // capital first letter.
    static QStringList lengthTitles();
    static QStringList textSizeTitles();

    // "Rewrite this answer" needs an answer that has finished, with or without an error.
    static bool canRewrite(const std::optional<Coach::Suggestion>& suggestion);
};

#pragma once

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// What the suggested answers of a session will be built from, as the material step shows it:
// a summary of the role's workspace on the service (its background, two older free-text
// fields, the answer bank, the stories and the user's ratings), and the rows of the summary
// card with their symbols, colours and texts.
struct MaterialSummary {
    // The background text answers use: the role's, else the user's earlier general notes.
    QString experience;
    // experience came from the general notes, not from the role.
    bool experienceGeneral = false;
    QString principles;
    // The role's "notes".
    QString instructions;
    qint64 stories = 0;
    qint64 bankApproved = 0;
    qint64 bankQuestions = 0;
    qint64 liked = 0;
    qint64 disliked = 0;

    // One row of the card.
    struct Row {
        QString symbol;
        QColor colour;
        QString title;
        QString detail;
        bool operator==(const Row&) const = default;
    };

    // The reply of GET "api/roles/<id>/workspace", summarised. Strict: "role" (an object) and
    // "stories" (an array) are required; "questions", "material" and "feedback" may be missing
    // or null, but what is there must be complete ("material" with "background" and
    // "principles", every rating a whole number). Throws JsonError.
    static MaterialSummary fromWorkspace(const QJsonValue& reply);

    // The card's rows, in order.
    QList<Row> rows() const;

    // The first meaningful line of a text, for a preview: not empty, not a heading ("#…"), and
    // not a line without lower-case letters (a title in capitals, a span of years, a rule of
    // dashes), unless it is written in a script without letter case; without its list mark,
    // and cut to 90 characters plus "…". Empty when no line qualifies.
    static QString previewLine(const QString& text);

    // The role's page on the service's dashboard; none without a role or a service address.
    static std::optional<QUrl> dashboardURL(const std::optional<QUuid>& roleId,
                                            const std::optional<QUrl>& serverURL);

    bool operator==(const MaterialSummary&) const = default;
};

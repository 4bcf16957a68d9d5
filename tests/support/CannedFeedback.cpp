// The fake service's debrief: "/api/feedback" rates every question it is sent.

#include "CannedReplies.h"
#include "FakeService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace CannedReplies {

namespace {

// Splits on runs of whitespace and drops the empty parts, so a blank text counts 0 and "  I  led
// it " counts 3.
int wordsIn(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return int(text.split(spaces, Qt::SkipEmptyParts).size());
}

// The rating rests on the word count alone: 0 words is "no answer", 1 to 11 "needs work", 12 to 39
// "good", 40 or more "strong". The "skipped" key is set just for the empty answer; the other
// branches leave it out.
QJsonObject ratedItem(const QString& answer) {
    const int words = wordsIn(answer);
    QJsonObject item;
    QJsonArray strengths;
    QJsonArray missing;
    if (words == 0) {
        item.insert(QStringLiteral("rating"), QStringLiteral("no answer"));
        item.insert(QStringLiteral("skipped"), true);
        missing.append(QStringLiteral("An answer to the question"));
        item.insert(QStringLiteral("tip"),
                    QStringLiteral("Even a short answer beats silence: say what you would try first."));
    } else if (words < 12) {
        item.insert(QStringLiteral("rating"), QStringLiteral("needs work"));
        strengths.append(QStringLiteral("Got to the point"));
        missing.append(QStringLiteral("A concrete example"));
        missing.append(QStringLiteral("The result, ideally in numbers"));
        item.insert(QStringLiteral("tip"),
                    QStringLiteral("Add one example from your own work and what came of it."));
    } else if (words < 40) {
        item.insert(QStringLiteral("rating"), QStringLiteral("good"));
        strengths.append(QStringLiteral("A clear example"));
        missing.append(QStringLiteral("The result in numbers"));
        item.insert(QStringLiteral("tip"), QStringLiteral("Close with the outcome and what you learned."));
    } else {
        item.insert(QStringLiteral("rating"), QStringLiteral("strong"));
        strengths.append(QStringLiteral("A clear example"));
        strengths.append(QStringLiteral("Explained your own part"));
        // The key is inserted here too, so that an item has a "tip" whichever branch built it.
        item.insert(QStringLiteral("tip"), QString());
    }
    // Both arrays go in even when nothing was appended: a strong item still carries an empty
    // "missing".
    item.insert(QStringLiteral("strengths"), strengths);
    item.insert(QStringLiteral("missing"), missing);
    return item;
}

// One weak item decides the whole: "strong", "strong", "needs work" gives "needs work", while
// "strong", "good" gives "good". The strings must match those ratedItem writes. An empty list
// would come out "strong", which is why feedback refuses one before calling this.
QString overallRating(const QJsonArray& items) {
    bool allStrong = true;
    for (const QJsonValue& item : items) {
        const QString rating = item.toObject().value(QStringLiteral("rating")).toString();
        if (rating == QLatin1String("needs work") || rating == QLatin1String("no answer"))
            return QStringLiteral("needs work");
        allStrong = allStrong && rating == QLatin1String("strong");
    }
    return allStrong ? QStringLiteral("strong") : QStringLiteral("good");
}

} // namespace

void feedback(FakeService& service) {
    api(service, "POST", QStringLiteral("/api/feedback"), [](const FakeRequest& request, const QString&) {
        const QJsonValue pairs = request.json().value(QStringLiteral("items"));
        // A missing "items" key reads as undefined and is refused here along with an empty array.
        if (!pairs.isArray() || pairs.toArray().isEmpty()) {
            QJsonObject refusal;
            refusal.insert(QStringLiteral("error"), QStringLiteral("There are no questions to rate."));
            return FakeReply::json(400, refusal);
        }
        QJsonArray items;
        int answered = 0;
        // An entry that is no object, or whose "answer" is no string, reads as an empty text and
        // is rated "no answer" instead of failing the request. Items keep the order of the
        // questions sent, so the two can be matched by index.
        for (const QJsonValue& pair : pairs.toArray()) {
            const QString answer = pair.toObject().value(QStringLiteral("answer")).toString();
            if (wordsIn(answer) > 0)
                ++answered;
            items.append(ratedItem(answer));
        }
        QJsonObject overall;
        overall.insert(QStringLiteral("rating"), overallRating(items));
        // Answers of 0, 15 and 50 words give "You answered 2 of 3 questions." and, because of the
        // first, an overall "needs work".
        overall.insert(QStringLiteral("summary"),
                       QStringLiteral("You answered %1 of %2 questions.").arg(answered).arg(items.size()));
        QJsonArray focus;
        focus.append(QStringLiteral("Give one concrete example per answer"));
        focus.append(QStringLiteral("End with the result"));
        overall.insert(QStringLiteral("focus"), focus);
        QJsonObject reply;
        reply.insert(QStringLiteral("overall"), overall);
        reply.insert(QStringLiteral("items"), items);
        return FakeReply::json(200, reply);
    });
}

} // namespace CannedReplies

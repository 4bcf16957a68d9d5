// The fake service's streamed answers: "/api/answer" writes a canned answer a word at a time,
// so a person trying the program sees it arrive as it would from the real service.

#include "CannedReplies.h"
#include "FakeService.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

namespace {

// The structure is looked at first, so a setup asking for points gets the list even when a
// different answer is wanted. Missing values fall through to the last text.
QString cannedAnswer(const QJsonObject& setup, bool different) {
    if (setup.value(QStringLiteral("structure")).toString() == QLatin1String("points"))
        return QStringLiteral("- Situation: billing sent wrong invoices after every release.\n"
                              "- Action: I moved invoicing to events and added contract tests.\n"
                              "- Result: invoice errors fell by 40 % within a quarter.\n"
                              "- Lesson: make the failure visible before you fix it.");
    if (different)
        return QStringLiteral("Another example is our on-call rotation. Pages were waking people up "
                              "for noise, so I sorted every alert by whether someone had to act.\n\n"
                              "We deleted half of them, and nights got quiet without missing an outage.");
    return QStringLiteral("Sure. In my last role I led the move of our billing platform to event-driven "
                          "services.\n\nThe hard part wasn’t the code: it was agreeing on who owns each "
                          "event. I ran short design reviews with every team, and we shipped in two "
                          "months. Invoice errors fell by 40 %.");
}

// The answer as the service streams it: each word with the white space after it.
QList<QByteArray> words(const QString& text) {
    QList<QByteArray> pieces;
    // Each match takes a word and exactly one white space character, or the last word alone. "a
    // b\n\nc" becomes "a ", "b\n", "\n" and "c", so the pieces joined give the text back
    // unchanged.
    static const QRegularExpression word(QStringLiteral("\\S*\\s|\\S+$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    auto it = word.globalMatch(text);
    while (it.hasNext())
        pieces.append(it.next().captured().toUtf8());
    return pieces;
}

// Sends one piece and sets a timer for the next, so the event loop stays free between words. The
// stream is finished one delay after the last piece, and nothing more is sent once the client has
// closed it.
void play(std::shared_ptr<FakeStream> stream, QList<QByteArray> pieces, qsizetype next, int delayMs) {
    if (stream->clientClosed())
        return;
    if (next >= pieces.size()) {
        stream->finish();
        return;
    }
    stream->send(pieces.at(next));
    // The lambda's shared pointer keeps the stream alive until the next step, and the stream is
    // also the timer's context object.
    QTimer::singleShot(delayMs, stream.get(),
                       [stream, pieces, next, delayMs] { play(stream, pieces, next + 1, delayMs); });
}

} // namespace

namespace CannedReplies {

void answers(FakeService& service, int wordDelayMs) {
    api(service, "POST", QStringLiteral("/api/answer"),
        [wordDelayMs](const FakeRequest& request, const QString&) {
            const QJsonObject body = request.json();
            const QString question = body.value(QStringLiteral("question")).toString();
            // A question of blanks only, or a setup that is missing or not an object, is refused
            // with 400 before any stream is made.
            if (question.trimmed().isEmpty() || !body.value(QStringLiteral("setup")).isObject()) {
                QJsonObject refusal;
                refusal.insert(QStringLiteral("error"), QStringLiteral("Ask a question first."));
                return FakeReply::json(400, refusal);
            }
            const QString text = cannedAnswer(body.value(QStringLiteral("setup")).toObject(),
                                              body.value(QStringLiteral("different")).toBool());
            auto stream = std::make_shared<FakeStream>();
            // A moment to think, then one word at a time.
            QTimer::singleShot(wordDelayMs, stream.get(), [stream, pieces = words(text), wordDelayMs] {
                play(stream, pieces, 0, wordDelayMs);
            });
            return FakeReply::stream(stream);
        });
}

} // namespace CannedReplies

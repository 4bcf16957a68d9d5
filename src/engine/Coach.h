#pragma once

#include "engine/AnswerRequest.h"
#include "model/SavedSession.h"
#include "model/SessionSetup.h"
#include "model/Speaker.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

class AnswerProvider;
class AnswerStream;

// The answer engine of a session, on the main thread. It listens to the transcript (what
// the interviewers say while they say it, finished turns of both sides, pauses), decides
// when the interviewers have asked a question, and streams one suggested answer at a time
// into `suggestion`; a newer answer or reset() silently stops the one that is streaming. It
// keeps the conversation history that every answer request carries, a log of the finished
// answers with their timings, the read-along line of the shown answer, and the user's rating
// of it, which goes to the service.
//
// It counts and compares words through the word rules of model/Words.h.
//
// Times come from Clock::instance(): wall-clock time for the time windows, its delays for
// the question-mark settle.
class Coach : public QObject {
    Q_OBJECT
    // The shown answer; absent at first and after reset().
    Q_PROPERTY(std::optional<Coach::Suggestion> suggestion READ suggestion NOTIFY suggestionChanged)
    // "Kestrova account" from the first answer started while signed in; empty before.
    Q_PROPERTY(QString providerName READ providerName NOTIFY providerNameChanged)
    // The prompter line (prompterLines of the shown text) the user is reading; 0 for every new
    // answer, then only forward. It may equal the number of lines: everything has been read.
    Q_PROPERTY(int currentLine READ currentLine NOTIFY currentLineChanged)
    // The user's rating of the shown answer: 1 good, -1 not right; absent for a new answer.
    Q_PROPERTY(std::optional<int> rating READ rating NOTIFY ratingChanged)
    // The reason given with the rating; empty for none.
    Q_PROPERTY(QString ratingReason READ ratingReason NOTIFY ratingReasonChanged)
    // How answers should look, for the coming or running session; a change counts from the
    // next answer.
    Q_PROPERTY(SessionSetup setup READ setup WRITE setSetup NOTIFY setupChanged)

public:
    // One suggested answer as shown.
    struct Suggestion {
        // The question being answered.
        QString question;
        // The answer so far.
        QString text;
        // Words are still arriving.
        bool isStreaming = false;
        // Why the answer failed; shown instead of the answer.
        std::optional<QString> error;
        // text is still the previous answer, shown until the new one produces its first word.
        bool replacing = false;

        bool operator==(const Suggestion&) const = default;
    };

    // What started an answer, stored in the answer log and the session file as written.
    static inline const QString triggerQuestionMark = QStringLiteral("question mark");
    static inline const QString triggerPause = QStringLiteral("pause");
    static inline const QString triggerTurnEnd = QStringLiteral("turn end");
    static inline const QString triggerButton = QStringLiteral("button");
    static inline const QString triggerRewrite = QStringLiteral("rewrite");
    static inline const QString triggerDifferent = QStringLiteral("different");
    static inline const QString triggerMock = QStringLiteral("mock");

    // The fixed name published as providerName while answers come from the service.
    static inline const QString serviceProviderName = QStringLiteral("Kestrova account");
    // The error of an answer that ended without a word: a failure the user can act on, never
    // a placeholder that looks as if words were still coming.
    static inline const QString noAnswerError = QStringLiteral("No answer came back. Try again.");

    // The turns kept for the answer requests.
    static constexpr int maxHistory = AnswerRequest::maxHistory;
    // How long a question-mark ending must stay unchanged before it counts.
    static constexpr qint64 questionMarkSettleMs = 300;
    // The most words a turn within the continuation window carries over from the question so
    // far (whole turns, latest first, or the last sentence of a longer one): a lead-in longer
    // than this is talk on the call, not part of the question that follows it.
    static constexpr int longestLeadInWords = 30;
    // An answer measures how long the user waited only when the interviewers spoke less than
    // this long before it started.
    static constexpr qint64 waitWindowMs = 30000;

    explicit Coach(QObject* parent = nullptr);
    ~Coach() override;

    // ---- the source of the answers ----

    // Where answers come from; a BackendProvider (the Kestrova service) unless replaced.
    // A replacement counts from the next answer.
    void setProvider(std::shared_ptr<AnswerProvider> provider);

    // ---- what the session engine calls ----

    // The current text of a transcript segment, each time it changes to a new non-empty text
    // (the final text included). The user's text moves the read-along line; the
    // interviewers' text is answered when it ends with a question mark ("?", "？", "؟"; blanks
    // and tabs after it allowed) and is still the latest 0.3 s later.
    void heard(Speaker speaker, const QString& text);
    // A finished turn, with the final text the segment closed with (may be empty). It joins
    // the history; an interviewer turn that makes a question (led in by what it carries
    // over from the turns before it within the continuation window) is answered with the
    // trigger "turn end". A turn already answered while it was open keeps what that answer
    // carried over, and is answered again only for what it adds, when that makes a question
    // on its own (a question mark, or 6 words or more).
    void turnEnded(Speaker speaker, const QString& text);
    // An interviewer utterance that may be a question: the session engine's pause hand-off
    // ("pause") and the question-mark check ("question mark"). Answered when it (led in by
    // what it carries over when it continues the question so far) has a question mark or at
    // least 6 words, and was neither already sent with the answer-now button nor just
    // answered (what goes on from this turn's earlier answer is judged by what it adds).
    void considerQuestion(const QString& text, const QString& trigger);
    // Whether the shown answer was started at a pause of the interviewers' open turn for
    // exactly this text (and no other answer has started since).
    bool answeredAtPause(const QString& heard) const;
    // The recognizer's final reading of what was answered at the pause: the answer goes on,
    // its question now reads so (in what it is compared with, its heading and the answer log),
    // and the turn's end, which repeats the reading, is judged by what it adds to it.
    void takeReading(const QString& heard, const QString& reading);
    // Starts an answer to a mock question or follow-up the mock flow presents, with the
    // trigger "mock"; it becomes the question so far and joins the history.
    void answerMockQuestion(const QString& question, bool followUp);
    // Stops the running answer silently and hides the shown one; the read-along state goes
    // with it. The history, the question so far, the rating and the answer log stay.
    void reset();
    // The session engine's clear before each session: reset(), then forgets the history,
    // the question so far, what the interviewers are saying, the user's last turn and the
    // last answer-now press, so nothing of the previous session joins or suppresses a
    // question of the next one. The answer log stays.
    void clear();
    // Start of the running session (the session engine sets it at every start); the used
    // answers sent with each request are those logged since.
    void setSessionStarted(const QDateTime& at) { m_sessionStarted = at; }

    // The answers that finished streaming at or after start, in order of finishing. Every
    // answer of the process is kept (the answer log), so a session's are those since its start.
    QList<SavedSession::Answer> answersSince(const QDateTime& start) const;

    // ---- what the panel calls ----

    // Answers at once what the interviewers have said so far (the text being spoken joined
    // to the question so far, or either alone), with the trigger "button"; remembers it so
    // the same question is not answered again when the interviewers finish it.
    void answerNow();
    // A new answer to the shown question ("rewrite").
    void rewrite();
    // A new answer to the shown question that must not repeat the shown text ("different").
    void differentExample();
    // Sets, or withdraws when it is the same value and reason again, the rating of the shown
    // finished answer, and tells the service ("api/answer-feedback"). A withdrawal is sent
    // only after the rating's own post has been answered.
    void rate(int value, const QString& reason);
    // The line the panel highlights: currentLine, except that nothing is highlighted for
    // the points structure, while a replacement streams or without a shown answer.
    std::optional<int> highlightedLine() const;

    // ---- published state ----

    std::optional<Suggestion> suggestion() const { return m_suggestion; }
    QString providerName() const { return m_providerName; }
    int currentLine() const { return m_currentLine; }
    std::optional<int> rating() const { return m_rating; }
    QString ratingReason() const { return m_ratingReason; }
    SessionSetup setup() const { return m_setup; }
    void setSetup(const SessionSetup& setup);

    // The instant before anything: the initial value of every time the coach keeps.
    static QDateTime distantPast();

Q_SIGNALS:
    void suggestionChanged();
    void providerNameChanged();
    void currentLineChanged();
    void ratingChanged();
    void ratingReasonChanged();
    void setupChanged();
    // An answer finished streaming and was appended to the answer log.
    void answerLogged(const SavedSession::Answer& answer);

private:
    // The engine's tests reach the state and steps below through this seam (tests/support);
    // the windows never do.
    friend class CoachTestSeam;

    // ---- the answer engine's own operations ----

    // Starts an answer: stops the running one, shows the new question (keeping the previous
    // text with `replacing` while nothing new has arrived) and streams the answer. avoid is
    // the text a different example must not repeat.
    void answer(const QString& question, const std::optional<QString>& avoid, const QString& trigger);
    // Whether the question was already sent with the answer-now button: at least 80 % of the
    // pressed words occur in it, and it has fewer than 7 words more.
    bool coveredByPress(const QString& question) const;

    // Moves currentLine forward to the line the user's speech has reached in the shown answer.
    void updateCurrentLine();

    QDateTime sessionStarted() const { return m_sessionStarted; }
    // Every answer that finished streaming in this process, in order of finishing; never
    // emptied.
    const QList<SavedSession::Answer>& answerLog() const { return m_answerLog; }

    // ---- state the listening side keeps ----

    // A new interviewer turn within this many seconds of the previous one continues the
    // question.
    double continuationWindow() const { return m_continuationWindow; }
    void setContinuationWindow(double seconds) { m_continuationWindow = seconds; }
    // Finished turns of both sides, oldest first, at most the last 40.
    const QList<AnswerRequest::Turn>& history() const { return m_history; }
    // The interviewer turns that make up the current question.
    const QStringList& questionParts() const { return m_questionParts; }
    bool youSpokeSinceQuestion() const { return m_youSpokeSinceQuestion; }
    QString panelPartial() const { return m_panelPartial; }
    QDateTime lastPanelTurn() const { return m_lastPanelTurn; }
    QDateTime lastPanelHeard() const { return m_lastPanelHeard; }
    std::optional<QStringList> pressed() const { return m_pressed; }
    QString lastMeTurn() const { return m_lastMeTurn; }
    // The answer started while the interviewers' turn was open (at its pause or its question
    // mark): the parts carried over before the utterance, the utterance as it reads now, and
    // the trigger.
    struct TurnAnswer {
        QStringList carried;
        QString heard;
        QString trigger;
    };
    // The normalised question the shown answer was generated for.
    std::optional<QString> generatedFor() const { return m_generatedFor; }
    QDateTime questionAskedAt() const { return m_questionAskedAt; }
    QUuid feedbackId() const { return m_feedbackId; }
    QStringList spokenTurns() const { return m_spokenTurns; }
    QString spokenPartial() const { return m_spokenPartial; }
    // An answer is being streamed.
    bool isGenerating() const;

    // The running answer: what its log entry and timings need.
    struct Generation {
        quint64 number = 0;
        QString providerName;
        QDateTime startedAt;
        QDateTime lastPanelHeard;
        QDateTime askedAt;
        QString trigger;
        bool measuresWait = false;
        bool gotWord = false;
        std::optional<qint64> firstWordMs;
        std::optional<qint64> waitMs;
    };

    // One request to "api/answer-feedback", waiting its turn behind the earlier ones for the
    // same answer.
    struct FeedbackCall {
        QString path;
        QByteArray method;
        std::optional<QJsonObject> body;
        // The session the rated answer belongs to: a call may wait its turn past the stop
        // that ends the session and clears the account's current id.
        std::optional<QUuid> sessionId;
        // For a post: what it set, to undo locally when it fails.
        bool isPost = false;
        int value = 0;
        QString reason;
    };

    static QString normalizedQuestion(const QString& text);
    bool continuesQuestion() const;
    // What a new interviewer utterance carries over from the question so far when it
    // continues it: the latest parts as far as longestLeadInWords, or the last sentence of a
    // longer part; empty when it does not continue it.
    QStringList carriedParts() const;
    // What the open interviewer turn carries over: decided at its first answer and kept to
    // its end; before that, carriedParts() now.
    QStringList carriedIntoTurn() const;
    bool similarToAnswered(const QString& question) const;
    // Whether the question (carried parts and text) is already answered. When the text goes
    // on from what was answered while its turn was open, only what it adds counts: it is
    // answered again only when that makes a question on its own (a question mark with a
    // word, or 6 words or more), however the whole compares. Otherwise it is answered when
    // similar to the question last answered.
    bool answeredInTurn(const QString& question, const QString& text) const;
    // The answer started in the open turn now reads as the recognizer's newer text of that
    // turn (in what it is compared with, its heading and the answer log).
    void readAnsweredAs(const QString& reading);
    void appendHistory(Speaker speaker, const QString& text);
    // The session's earlier answers the new one should not repeat: the last of them that the
    // service reads, oldest first.
    QList<AnswerRequest::UsedPair> usedAnswers(const QString& question, const QString& normalized,
                                               const std::optional<QString>& avoid) const;
    void checkQuestionMark(const QString& text);

    void stopGeneration();
    void onWord(quint64 number, const QString& chunk);
    void onFinished(quint64 number);
    void onFailed(quint64 number, const QString& description);

    void setSuggestion(const std::optional<Suggestion>& suggestion);
    void setProviderName(const QString& name);
    void setCurrentLine(int line);
    void setRating(const std::optional<int>& rating);
    void setRatingReason(const QString& reason);

    void sendFeedback(const QUuid& id, const FeedbackCall& call);
    void feedbackPostFailed(const QUuid& id, int value, const QString& reason);
    // Sends the calls queued for one answer's rating, one after the other.
    static QCoro::Task<void> drainFeedback(QPointer<Coach> coach, QUuid id, FeedbackCall first);
    // Builds and sends one request to the service; the reply body is not used.
    static QCoro::Task<void> sendFeedbackRequest(QString path, QByteArray method,
                                                 std::optional<QJsonObject> body,
                                                 std::optional<QUuid> sessionId);

    std::shared_ptr<AnswerProvider> m_provider;

    // Published.
    std::optional<Suggestion> m_suggestion;
    QString m_providerName;
    int m_currentLine = 0;
    std::optional<int> m_rating;
    QString m_ratingReason;
    SessionSetup m_setup;

    // Answer side.
    QUuid m_feedbackId;
    // The running session when the shown answer was first rated; every rating call of that
    // answer names it.
    std::optional<QUuid> m_feedbackSessionId;
    QList<SavedSession::Answer> m_answerLog;
    QDateTime m_sessionStarted;
    std::optional<QString> m_generatedFor;
    // The answer started while the interviewers' turn was open, until that turn ends or
    // another answer starts.
    std::optional<TurnAnswer> m_turnAnswer;
    std::optional<QString> m_followUpQuestion;
    QDateTime m_questionAskedAt;
    std::unique_ptr<AnswerStream> m_stream;
    Generation m_generation;
    quint64 m_generationCounter = 0;
    // Calls waiting per rated answer; an entry exists while that answer's calls are sent.
    QHash<QUuid, QList<FeedbackCall>> m_feedbackQueues;

    // Listening side.
    double m_continuationWindow = 8.0;
    QList<AnswerRequest::Turn> m_history;
    QStringList m_questionParts;
    // What the open interviewer turn carries over, decided at its first answer; absent
    // before it and after the turn's end.
    std::optional<QStringList> m_turnCarry;
    QDateTime m_lastPanelTurn;
    bool m_youSpokeSinceQuestion = false;
    QString m_panelPartial;
    QDateTime m_lastPanelHeard;
    std::optional<QStringList> m_pressed;
    QString m_lastMeTurn;

    // Read-along.
    QStringList m_spokenTurns;
    QString m_spokenPartial;
};

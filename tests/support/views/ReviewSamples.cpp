/*
 * Builds saved sessions with fixed content whose times are all offsets from the session's start. A
 * shared base gives the id, start and account; the live and mock samples add a setup and a
 * transcript, and the long interview swaps the live sample's transcript for a generated one. A
 * debrief is derived from the question pairs that FeedbackService finds in the finished session,
 * so it is added last. To be listed, sessions go through files on disk into the shared store.
 */
#include "ReviewSamples.h"

#include "SessionSamples.h"

#include "model/ValueText.h"
#include "store/FeedbackService.h"
#include "store/SessionFiles.h"
#include "store/SessionStore.h"

#include <algorithm>

namespace ReviewSamples {

namespace {

// Reads the session's start, so startedAt must be set before any turn is made. The speaker is
// plain Latin-1, "Panel" or "You" here.
SavedSession::Turn turn(const SavedSession& s, const char* speaker, int seconds, const QString& text) {
    return {QString::fromLatin1(speaker), text, s.startedAt.addSecs(seconds)};
}

SavedSession base(int n, int hour) {
    SavedSession s;
    s.id = SessionSamples::id(n);
    // An hour of 2 becomes 7200 seconds, so samples with different hours start at different times.
    s.startedAt = SessionSamples::at(hour * 3600.0);
    s.account = account();
    return s;
}

} // namespace

SavedSession::Answer answer(const SavedSession& s, const QString& question, int seconds,
                            const QString& text) {
    SavedSession::Answer a;
    a.question = question;
    a.text = text;
    a.at = s.startedAt.addSecs(seconds);
    // An answer at 8 seconds was asked at 7. Callers pass a time a few seconds after the panel's
    // turn, so that the asking doesn't come before the question is spoken.
    a.askedAt = a.at.addSecs(-1);
    a.trigger = QStringLiteral("question mark");
    return a;
}

QString account() {
    return QStringLiteral("ada@example.com");
}

SavedSession live(int n, int hour) {
    SavedSession s = base(n, hour);
    // 23 min 14 s, or 1394 seconds. The transcript below stops at 110 seconds, so the length shown
    // comes from endedAt and not from the last turn.
    s.endedAt = s.startedAt.addSecs(23 * 60 + 14);
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::live;
    setup.roleTitle = QStringLiteral("Staff Engineer, Platform");
    setup.resumeName = QStringLiteral("Ada Lovelace — 2025");
    setup.structure = SessionSetup::Structure::star;
    setup.length = SessionSetup::Length::medium;
    setup.english = SessionSetup::English::british;
    setup.model = QStringLiteral("claude-sonnet-4");
    setup.extraContext = QStringLiteral("Second round, with the platform team.");
    s.setup = setup;
    // Each question is named once and used in both the transcript and the suggested answers, so
    // their wording can't drift apart. The first turn puts a greeting before its question, so
    // there the turn's text is longer than the answer's question.
    const QString q1 = QStringLiteral("Tell me about a time you made your team faster.");
    const QString q2 = QStringLiteral("How do you decide what to automate first?");
    s.turns = {
        turn(s, "Panel", 5, QStringLiteral("Thanks for joining. ") + q1),
        turn(s, "You", 20,
             QStringLiteral(
                 "Our builds took twenty minutes, so I measured where the time went and moved the slowest "
                 "suite to parallel runners; the wait fell to six minutes.")),
        turn(s, "Panel", 95, q2),
        turn(s, "You", 110,
             QStringLiteral("Whatever hurts most often, weighted by how many people it slows down.")),
    };
    s.answers = {
        answer(s, q1, 8,
               QStringLiteral(
                   "Situation:\n- Builds took 20 minutes and releases slipped\nAction:\n- Measured the "
                   "slowest steps\n- Moved the integration suite to parallel runners\nResult:\n- Six "
                   "minutes; twice the releases")),
        answer(s, q2, 98,
               QStringLiteral("1. Count how often a task comes up.\n2. Weigh it by who it blocks.")),
    };
    return s;
}

SavedSession mock(int n, int hour) {
    SavedSession s = base(n, hour);
    s.endedAt = s.startedAt.addSecs(9 * 60 + 40);
    SessionSetup setup;
    setup.kind = SessionSetup::Kind::mock;
    setup.roleTitle = QStringLiteral("Product Designer");
    setup.structure = SessionSetup::Structure::points;
    setup.length = SessionSetup::Length::short_;
    setup.english = SessionSetup::English::american;
    setup.questionSource = SessionSetup::QuestionSource::list;
    // One question per line; the panel's turns below repeat them word for word and in this order.
    setup.questionsText = QStringLiteral(
        "Walk me through a recent project.\nHow do you handle critique?\nWhat would you change in our app?");
    s.setup = setup;
    // Ends on a turn of the panel, which leaves the third question without a reply. A turn of the
    // user added after it would take that case away.
    s.turns = {
        turn(s, "Panel", 3, QStringLiteral("Walk me through a recent project.")),
        turn(s, "You", 12,
             QStringLiteral(
                 "I redesigned the onboarding of a banking app: three interviews a week, two prototypes, "
                 "and sign-ups that finished rose by a fifth.")),
        turn(s, "Panel", 120, QStringLiteral("How do you handle critique?")),
        turn(s, "You", 130, QStringLiteral("I ask what problem they see.")),
        turn(s, "Panel", 240, QStringLiteral("What would you change in our app?")),
    };
    return s;
}

SavedSession interview(int n, int hour, int turns, int answers) {
    // Starts from the live sample to keep its id, start, account and setup; only the transcript,
    // the answers and the end are replaced.
    SavedSession s = live(n, hour);
    s.turns.clear();
    s.answers.clear();
    const QString spoken = QStringLiteral(
        "so in my last role we owned the build and test pipeline for a team of eight and the builds took "
        "twenty minutes so people batched their changes and releases slipped so i measured where the time "
        "went and it turned out the integration suite was most of it so we moved it to parallel runners "
        "and cached the dependencies and the wait fell to six minutes and after that the team shipped "
        "twice as often without more incidents which was the point of the whole thing and i learned to "
        "measure before i change anything because the first guess we had was wrong about where it went");
    const QString paragraph = QStringLiteral(
        "In my last role I owned the CI/CD pipeline for a team of eight. Builds took twenty minutes, so "
        "people batched their changes and releases slipped. I measured where the time went, moved the "
        "slowest integration suite to parallel runners and cached the dependencies; the wait fell to six "
        "minutes.");
    const QString suggested = QStringList{QStringLiteral("**Situation**"), paragraph, paragraph,
                                          QStringLiteral("- Result: twice the releases"), paragraph}
                                  .join(QStringLiteral("\n\n"));
    // The cuts below take up to 699 characters and one copy of the speech has fewer than 600, so
    // two are joined.
    const QString longAnswer = spoken + QLatin1Char(' ') + spoken;
    // Turns and suggested answers both get their question from here, so the same k gives the same
    // text in both. Counting starts at 0 but the text at 1: k = 0 asks for part 1.
    const auto question = [](int k) {
        return QStringLiteral("Tell me about a time you made your team faster, part %1?").arg(k + 1);
    };
    for (int i = 0; i < turns; ++i) {
        // Two turns share one k, and each pair takes two minutes: turns 2 and 3 have k = 1, the
        // question at 120 seconds and the reply at 130. The reply's length varies with k without
        // being random: 300 characters for k = 0, 337 for k = 1, and 307 for k = 11, where 407
        // wraps round at 400. An odd number of turns ends on an unanswered question.
        const int k = i / 2;
        s.turns.append(i % 2 == 0 ? turn(s, "Panel", k * 120, question(k))
                                  : turn(s, "You", k * 120 + 10, longAnswer.left(300 + (k * 37) % 400)));
    }
    // The count doesn't depend on the turns: more answers than questions gives answers whose
    // questions are not in the transcript.
    for (int k = 0; k < answers; ++k)
        s.answers.append(answer(s, question(k), k * 120 + 2, suggested));
    // Counts a minute for each turn and two for each suggested answer, takes the longer and adds
    // one, so the end falls after both lists. Four turns and three answers end at 6 * 60 + 60 =
    // 420 seconds; the last answer is at 242.
    s.endedAt = s.startedAt.addSecs(std::max(turns, 2 * answers) * 60 + 60);
    return s;
}

SavedSession withFeedback(SavedSession session) {
    SessionFeedback feedback;
    // Counted from the session's end, so endedAt must be set by then.
    feedback.createdAt = session.endedAt.addSecs(30);
    feedback.overall.rating = SessionFeedback::Rating::good;
    feedback.overall.summary =
        QStringLiteral("Clear, concrete examples. Close each answer with its outcome, ideally in numbers.");
    feedback.overall.focus = {QStringLiteral("End every story with its result"),
                              QStringLiteral("Keep openings under two sentences")};
    // One item is made for each pair, in the same order and with the same texts, so the debrief
    // fits whatever transcript it is given. No pairs give a debrief with only the overall part.
    const QList<FeedbackService::QuestionPair> pairs = FeedbackService::questionPairs(session);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SessionFeedback::Item item;
        item.question = pairs.at(i).question;
        item.answer = pairs.at(i).answer;
        // Tested before the position, so a first question without an answer is marked as skipped
        // and not as strong. Three pairs with only the last unanswered come out as strong,
        // needsWork and noAnswer, one of each case.
        if (pairs.at(i).answer.isEmpty()) {
            item.rating = SessionFeedback::Rating::noAnswer;
            item.skipped = true;
            item.tip = QStringLiteral("Even a short answer beats silence.");
        } else if (i == 0) {
            item.rating = SessionFeedback::Rating::strong;
            item.strengths = {QStringLiteral("A concrete example"), QStringLiteral("The result in numbers")};
        } else {
            item.rating = SessionFeedback::Rating::needsWork;
            item.strengths = {QStringLiteral("Got to the point")};
            item.missing = {QStringLiteral("An example from your own work")};
            item.tip = QStringLiteral("Add one example and what came of it.");
        }
        feedback.items.append(item);
    }
    session.feedback = feedback;
    return session;
}

// The files are written before the store is pointed at the folder, so they are there when it
// loads. The store is shared by the whole process and the folder isn't emptied here, so files from
// an earlier call can still be in it.
SessionStore& storeWith(const QList<SavedSession>& sessions) {
    SessionStore& store = SessionStore::shared();
    for (const SavedSession& session : sessions)
        SessionSamples::writeFile(SessionFiles::newFileName(session), session);
    store.setFolder(SessionFiles::folder());
    return store;
}

} // namespace ReviewSamples

/*
 * Fills and switches the question list of a session setup. The setup is read afresh through
 * SetupAccess and changed through update(), while progress, errors, reasons and the list put away
 * are kept here. prepare() either loads the readiness alone or starts a fetch; a fetch asks the
 * library for a coach plan, tops it up with generated questions and stores the joined text. The
 * library calls are awaited, so after each one the code checks that this object still exists and
 * that the answer still fits the setup.
 */
#include "wizard/QuestionsFlow.h"

#include "model/Error.h"
#include "platform/Detach.h"
#include "service/LibraryStore.h"
#include "wizard/QuestionLines.h"

#include <algorithm>

using Source = SessionSetup::QuestionSource;

namespace {
const QString kFromJobAd = QStringLiteral("New from the job ad");
}

QuestionsFlow::QuestionsFlow(LibraryStore& library, SetupAccess setup, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_setup(std::move(setup)) {}

bool QuestionsFlow::isOwnList() const {
    return m_setup.read().questionSource == Source::list;
}

void QuestionsFlow::update(const std::function<void(SessionSetup&)>& change) {
    SessionSetup setup = m_setup.read();
    const SessionSetup before = setup;
    change(setup);
    // An unchanged setup isn't written, but changed() is sent regardless, since callers may have
    // altered state kept here, such as m_generating.
    if (setup != before)
        m_setup.write(setup);
    Q_EMIT changed();
}

void QuestionsFlow::prepare() {
    // The generate source is turned into coach, so the steps below have to deal with just coach
    // and list.
    if (m_setup.read().questionSource == Source::generate)
        update([](SessionSetup& setup) { setup.questionSource = Source::coach; });
    const SessionSetup setup = m_setup.read();
    // With questions to show, or the user's own list, the progress is all that is needed. A fetch
    // brings the progress along with its questions.
    if (setup.questionSource == Source::list || !setup.questionList().isEmpty())
        loadReadiness();
    else
        fetchQuestions();
}

void QuestionsFlow::loadReadiness() {
    const SessionSetup setup = m_setup.read();
    // Needs a role, and asks neither again once progress is there nor twice at the same time.
    if (!setup.roleId || m_progress || m_readinessRequested)
        return;
    m_readinessRequested = true;
    detach(this, runReadiness(*setup.roleId));
}

QCoro::Task<void> QuestionsFlow::runReadiness(QUuid roleId) {
    // The object may be destroyed during the wait; the pointer then turns null and no member may
    // be touched.
    QPointer<QuestionsFlow> self(this);
    const QStringList none;
    std::optional<CoachPlan> plan;
    try {
        plan = co_await m_library.fetchCoachPlan(roleId, 12, none);
    } catch (...) {
        // The progress line is a bonus: without it the step works as before.
    }
    if (!self)
        co_return;
    // Lowered after a failure too, so a later call can try again.
    m_readinessRequested = false;
    // An answer for a role that is no longer chosen is dropped.
    if (!plan || m_setup.read().roleId != roleId)
        co_return;
    // Reasons already known stay, since they may come from the fetch that produced the shown
    // questions.
    takePlan(*plan, false);
    Q_EMIT changed();
}

void QuestionsFlow::takePlan(const CoachPlan& plan, bool replaceReasons) {
    m_progress = plan.progress;
    m_readiness = plan.readiness;
    for (const CoachPlan::Question& question : plan.questions)
        if (question.reason && (replaceReasons || !m_reasons.contains(question.text)))
            m_reasons.insert(question.text, *question.reason);
}

void QuestionsFlow::fetchQuestions() {
    const SessionSetup setup = m_setup.read();
    if (!setup.roleId)
        return;
    m_generating = true;
    m_error.reset();
    // Raising the number makes a fetch still under way outdated: isCurrent turns false for it.
    const Fetch fetch{++m_generation, *setup.roleId, setup.questionCount};
    const QStringList current = setup.questionList();
    // The questions seen so far, then those of the list: each once, since the shown list is
    // among the seen ones.
    QStringList skip;
    // With an empty list nothing is skipped, so questions seen before may come back.
    if (!current.isEmpty()) {
        skip = m_seen + current;
        skip.removeDuplicates();
    }
    Q_EMIT changed();
    detach(this, runFetch(fetch, skip));
}

// Holds while no newer fetch or change of source has raised the number, the coach list is still in
// use and the role is the same.
bool QuestionsFlow::isCurrent(const Fetch& fetch) const {
    const SessionSetup setup = m_setup.read();
    return fetch.generation == m_generation && setup.questionSource != Source::list &&
           setup.roleId == fetch.roleId;
}

void QuestionsFlow::finishFetch(const std::optional<QString>& error) {
    m_generating = false;
    if (error)
        m_error = error;
    Q_EMIT changed();
}

// The arguments are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> QuestionsFlow::runFetch(Fetch fetch, QStringList skip) {
    QPointer<QuestionsFlow> self(this);
    CoachPlan plan;
    try {
        plan = co_await m_library.fetchCoachPlan(fetch.roleId, fetch.wanted, skip);
    } catch (...) {
        // An outdated fetch ends silently; reporting here would clear the m_generating of the one
        // that replaced it.
        if (self && isCurrent(fetch))
            finishFetch(describe(std::current_exception()));
        co_return;
    }
    if (!self || !isCurrent(fetch))
        co_return;
    takePlan(plan, true);
    QStringList batch;
    for (const CoachPlan::Question& question : plan.questions)
        batch.append(question.text);
    // If the plan holds nothing but skipped questions, the seen ones start over from this batch;
    // otherwise they grow by it. An empty batch counts as all skipped and so empties m_seen.
    const bool allSkipped = std::all_of(batch.cbegin(), batch.cend(),
                                        [&skip](const QString& text) { return skip.contains(text); });
    m_seen = allSkipped ? batch : m_seen + batch;

    if (batch.size() < fetch.wanted) {
        // With 8 wanted and 5 in the plan, 3 are requested. The lower count goes into a local copy
        // and never into the stored setup.
        const qint64 shortfall = fetch.wanted - batch.size();
        SessionSetup request = m_setup.read();
        request.questionCount = shortfall;
        QStringList written;
        try {
            written = co_await m_library.generateQuestions(request);
        } catch (...) {
            if (self && isCurrent(fetch))
                finishFetch(describe(std::current_exception()));
            co_return;
        }
        if (!self || !isCurrent(fetch))
            co_return;
        QStringList lowered;
        for (const QString& text : batch)
            lowered.append(text.toLower());
        qint64 added = 0;
        for (const QString& text : written) {
            if (added >= shortfall)
                break;
            // Compared without regard to case, so a written question that repeats one of the
            // plan's doesn't use up a place.
            if (lowered.contains(text.toLower()))
                continue;
            m_reasons.insert(text, kFromJobAd);
            batch.append(text);
            ++added;
        }
    }
    if (batch.isEmpty()) {
        finishFetch(
            QStringLiteral("Couldn't find questions for this role. Try again, or switch to My own list."));
        co_return;
    }
    const QString text = batch.join(QLatin1Char('\n'));
    // Cleared before update(), whose changed() then already shows the fetch as finished.
    m_generating = false;
    update([&text](SessionSetup& s) { s.questionsText = text; });
}

void QuestionsFlow::setSource(Source source) {
    // Coach and generate count as the same side here, so switching between them does nothing.
    const Source chosen = source == Source::list ? Source::list : Source::coach;
    const SessionSetup before = m_setup.read();
    const Source current = before.questionSource == Source::list ? Source::list : Source::coach;
    if (chosen == current)
        return;
    // A fetch under way belongs to the list being put away.
    ++m_generation;
    m_generating = false;
    // The two lists change places: the stored text goes into m_otherList and the one kept there
    // comes back, so switching twice restores the first list.
    const QString restored = m_otherList;
    m_otherList = before.questionsText;
    update([&](SessionSetup& setup) {
        setup.questionSource = chosen;
        setup.questionsText = restored;
    });
    // A coach list that was put away is shown again as it was; a fetch starts only if there is
    // none.
    if (chosen == Source::coach && m_setup.read().questionList().isEmpty())
        fetchQuestions();
}

void QuestionsFlow::pasteList(const QString& clipboard) {
    const QStringList pasted = QuestionLines::pastedQuestions(clipboard);
    if (pasted.isEmpty())
        return;
    update(
        [&pasted](SessionSetup& setup) { setup.questionsText = (setup.questionList() + pasted).join('\n'); });
}

void QuestionsFlow::setQuestionsText(const QString& text) {
    update([&text](SessionSetup& setup) { setup.questionsText = text; });
}

void QuestionsFlow::setQuestionCount(qint64 count) {
    // Counts outside the range are moved to its nearer end rather than refused.
    update([count](SessionSetup& setup) { setup.questionCount = qBound(minimumCount, count, maximumCount); });
}

void QuestionsFlow::setFollowUps(bool on) {
    update([on](SessionSetup& setup) { setup.followUps = on; });
}

void QuestionsFlow::setReadQuestionsAloud(bool on) {
    update([on](SessionSetup& setup) { setup.readQuestionsAloud = on; });
}

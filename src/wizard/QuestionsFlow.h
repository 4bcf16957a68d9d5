#pragma once

#include "service/CoachPlan.h"
#include "wizard/SetupAccess.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

class LibraryStore;

// The rules of the questions step of a mock interview: where its questions come from
// ("Suggested": the role's practice plan, topped up with questions written from the job ad;
// "My own list": typed or pasted), fetching and replacing the suggested list, one list kept
// per source while the step is shown, pasting, and the role's practice progress. It reads and
// writes the wizard's setup through a SetupAccess; its own state lives as long as it does,
// which is as long as the step is shown.
//
// Late replies never land in the wrong place: every fetch carries the source it was made for
// and a generation, and a batch that arrives after the source was switched, after a newer
// fetch began, after the setup's role changed, or after the step went away is dropped.
// Everything runs on the main thread.
class QuestionsFlow : public QObject {
    Q_OBJECT
public:
    QuestionsFlow(LibraryStore& library, SetupAccess setup, QObject* parent = nullptr);

    bool isGenerating() const { return m_generating; }
    std::optional<QString> error() const { return m_error; }
    // Question text -> why it was chosen, for the suggested list's notes.
    QMap<QString, QString> reasons() const { return m_reasons; }
    std::optional<CoachPlan::Progress> progress() const { return m_progress; }
    std::optional<CoachPlan::Readiness> readiness() const { return m_readiness; }
    // "My own list" is chosen.
    bool isOwnList() const;

    // When the step appears: a setup still asking for generated questions asks for suggested
    // ones; an empty suggested list is fetched, otherwise only the progress is loaded.
    void prepare();
    // "Get questions" / "Get more".
    void fetchQuestions();
    // The plan only for the progress line and the reasons; once, silently.
    void loadReadiness();
    void setSource(SessionSetup::QuestionSource source);
    // "Paste list": the questions of the clipboard text after the current ones.
    void pasteList(const QString& clipboard);

    // Plain edits of the setup's fields.
    void setQuestionsText(const QString& text);
    void setQuestionCount(qint64 count);
    void setFollowUps(bool on);
    void setReadQuestionsAloud(bool on);

    static constexpr qint64 minimumCount = 3;
    static constexpr qint64 maximumCount = 12;

Q_SIGNALS:
    // Something the step shows changed (its own state, or the setup through it).
    void changed();

private:
    // A fetch, as it was asked for.
    struct Fetch {
        quint64 generation;
        QUuid roleId;
        qint64 wanted;
    };
    QCoro::Task<void> runFetch(Fetch fetch, QStringList skip);
    QCoro::Task<void> runReadiness(QUuid roleId);
    // Whether a fetch's result still belongs where it would land.
    bool isCurrent(const Fetch& fetch) const;
    void finishFetch(const std::optional<QString>& error);
    void update(const std::function<void(SessionSetup&)>& change);
    void takePlan(const CoachPlan& plan, bool replaceReasons);

    LibraryStore& m_library;
    SetupAccess m_setup;
    bool m_generating = false;
    std::optional<QString> m_error;
    QStringList m_seen;
    QMap<QString, QString> m_reasons;
    std::optional<CoachPlan::Progress> m_progress;
    std::optional<CoachPlan::Readiness> m_readiness;
    QString m_otherList;
    quint64 m_generation = 0;
    bool m_readinessRequested = false;
};

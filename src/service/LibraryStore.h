#pragma once

#include "model/SessionSetup.h"
#include "service/Account.h"
#include "service/CoachPlan.h"
#include "service/JobRole.h"
#include "service/Resume.h"

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include "platform/SharedResult.h"
#include <QCoroTask>
#endif
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

class Cancellation;

// The signed-in user's library on the Kestrova service, mirrored in memory: roles, resumes,
// the answer models the service offers by provider and its default model. Nothing is kept
// on disk; refresh() reads it all again. Everything runs on the main thread.
//
// Texts (role and resume texts, error texts) are plain text wherever they are shown.
//
// One account never sees another's library: when the signed-in e-mail changes, a sign-out
// included, the store drops everything it holds, and replies to requests made for the
// earlier account are not published.
class LibraryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Resume> resumes READ resumes NOTIFY resumesChanged)
    // Archived roles included; see activeRoles().
    Q_PROPERTY(QList<JobRole> roles READ roles NOTIFY rolesChanged)
    // Provider id -> that provider's model ids in the service's order. Only providers the
    // service lists as available and that have at least one model. Consumers order the
    // providers themselves.
    Q_PROPERTY(QMap<QString, QStringList> models READ models NOTIFY modelsChanged)
    Q_PROPERTY(
        std::optional<LibraryStore::DefaultModel> defaultModel READ defaultModel NOTIFY defaultModelChanged)
    // True while a refresh runs.
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    // True once a refresh has published the lists of the account in force: until then an
    // empty list means nothing yet, not an empty library.
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    // The user-facing text of the last failed refresh; cleared by a successful refresh or save.
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    // The service's default answer model.
    struct DefaultModel {
        QString provider;
        QString model;
        bool operator==(const DefaultModel& other) const = default;
    };

    // The process-wide store, created on first use.
    static LibraryStore& shared();
    // A store of its own (tests); it follows Account::shared() like the shared one.
    explicit LibraryStore(QObject* parent = nullptr);

    QList<Resume> resumes() const { return m_resumes; }
    QList<JobRole> roles() const { return m_roles; }
    QMap<QString, QStringList> models() const { return m_models; }
    std::optional<DefaultModel> defaultModel() const { return m_defaultModel; }
    bool isLoading() const { return m_isLoading; }
    bool hasLoaded() const { return m_hasLoaded; }
    std::optional<QString> error() const { return m_error; }

    // The roles that are not archived, in list order.
    QList<JobRole> activeRoles() const;

    // Reads resumes, roles and the profile at once and publishes them together; on a failure
    // nothing is published and error() tells why, as soon as the first read fails (the
    // others are called off). Then, once per user of this computer,
    // turns the resume and role texts of earlier versions into a first resume and role.
    // Does nothing while signed out. Never throws.
    QCoro::Task<void> refresh();
    // Reads only the profile (models and default model); failures are dropped silently.
    // Does nothing while signed out. Never throws.
    QCoro::Task<void> refreshModels();

    // Without an id, creates the item; with one, changes the item with that id. Returns the
    // item as the service stored it, which then stands first in its list. Throws the service
    // client's errors (and JsonError for a reply that is not an item); nothing changes then.
    QCoro::Task<Resume> saveResume(std::optional<QUuid> id, QString name, QString content);
    QCoro::Task<JobRole> saveRole(std::optional<QUuid> id, QString company, QString title,
                                  QString description);
    // Deletes the item on the service, then every entry with its id here. Throws like the saves.
    // A delete of an item whose delete runs already sends nothing and ends as that one does;
    // a change of an item that was deleted meanwhile is not put back into its list.
    QCoro::Task<void> deleteResume(Resume resume);
    QCoro::Task<void> deleteRole(JobRole role);

    // The service's practice plan for a role: up to size questions, none of those in skip.
    // Throws the service client's errors, or JsonError for a reply that is not a plan.
    QCoro::Task<CoachPlan> fetchCoachPlan(QUuid roleId, qint64 size, QStringList skip);
    // Questions the service writes from the role's job ad, in the setup's language, exactly as
    // it sends them; an empty list without a request when the setup has no role. Waits up to
    // 90 s. Throws like fetchCoachPlan.
    QCoro::Task<QStringList> generateQuestions(SessionSetup setup);
    // The request generateQuestions sends for a setup with a role, with its 90 s limit.
    static QCoro::Task<ServiceRequest> questionsRequest(SessionSetup setup);

    static constexpr int questionsTimeoutMs = 90000;

Q_SIGNALS:
    void resumesChanged();
    void rolesChanged();
    void modelsChanged();
    void defaultModelChanged();
    void isLoadingChanged();
    void hasLoadedChanged();
    void errorChanged();

private:
    struct Profile {
        QMap<QString, QStringList> models;
        std::optional<DefaultModel> defaultModel;
    };
    static Profile decodeProfile(const QJsonValue& value);

    void setResumes(const QList<Resume>& resumes);
    void setRoles(const QList<JobRole>& roles);
    void setModels(const QMap<QString, QStringList>& models);
    void setDefaultModel(const std::optional<DefaultModel>& model);
    void setLoading(bool loading);
    void setLoaded(bool loaded);
    void setError(const std::optional<QString>& error);
    void publishProfile(const Profile& profile);
    // The signed-in account changed: forget the earlier one's library.
    void forgetAccount();

    // One of the lists of items: where it is kept and its setter.
    template <typename T> struct ItemList {
        QList<T> LibraryStore::*items;
        void (LibraryStore::*publish)(const QList<T>&);
    };
    ItemList<Resume> resumeList() { return {&LibraryStore::m_resumes, &LibraryStore::setResumes}; }
    ItemList<JobRole> roleList() { return {&LibraryStore::m_roles, &LibraryStore::setRoles}; }
    // Creates the item of the collection ("api/resumes", "api/roles"), or changes the one
    // with the id, and puts the stored item first in its list.
    template <typename T>
    QCoro::Task<T> saveItem(QString collection, std::optional<QUuid> id, QJsonValue body, ItemList<T> list);
    // Deletes the item with the id on the service, then every entry with that id in its list.
    template <typename T> QCoro::Task<void> deleteItem(QString collection, QUuid id, ItemList<T> list);

    // A GET through the account; the cancellation, when given, can call it off.
    QCoro::Task<QByteArray> fetch(QString path, std::shared_ptr<Cancellation> cancellation = nullptr);
    // Runs the legacy import, or joins the one already running.
    QCoro::Task<void> importLegacyProfileOnce(quint64 generation);
    QCoro::Task<void> importLegacyProfile(quint64 generation);

    QList<Resume> m_resumes;
    QList<JobRole> m_roles;
    QMap<QString, QStringList> m_models;
    std::optional<DefaultModel> m_defaultModel;
    bool m_isLoading = false;
    bool m_hasLoaded = false;
    std::optional<QString> m_error;
    // Changes with every change of the signed-in account.
    quint64 m_generation = 0;
    std::optional<SharedResult<bool>> m_import;
    // Items deleted for the account in force, and the deletes under way, by id.
    QSet<QUuid> m_deleted;
    QHash<QUuid, SharedResult<bool>> m_deletions;
};

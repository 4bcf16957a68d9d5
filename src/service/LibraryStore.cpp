/*
 * Holds the account's resumes, roles and models, and changes them as the service answers. A
 * refresh reads three addresses at once and publishes nothing unless all three succeed; saves and
 * deletes go to the service first and touch the local lists after its reply. Work that suspends
 * and then writes to the store notes m_generation beforehand and compares it afterwards, because
 * forgetAccount() raises it when the account's e-mail changes. A QPointer tells the same work
 * whether the store still exists. The free functions at the top build request bodies and decode
 * replies, throwing on a reply that does not fit.
 */
#include "service/LibraryStore.h"

#include "model/Error.h"
#include "model/JsonFields.h"
#include "model/TextNormal.h"
#include "model/ValueText.h"
#include "platform/Cancellation.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Publish.h"
#include "service/Account.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTextBoundaryFinder>

namespace {

const QString kImportedKey = QStringLiteral("library.importedLegacyProfile");
// The two earlier texts are only read here; they stay in the settings after the import, and
// kImportedKey alone prevents a second one.
const QString kLegacyRoleKey = QStringLiteral("assist.role");
const QString kLegacyProfileKey = QStringLiteral("assist.profile");
constexpr int kLegacyTitleLength = 120;

// Any JSON value, the null literal included, which QJsonDocument does not take on its own.
QJsonValue parseJson(const QByteArray& bytes) {
    QJsonParseError error;
    // The brackets turn a lone value into an array of one. The size check then refuses an empty
    // body, which becomes [] with size 0, and a body such as 1,2, which becomes an array of two.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + bytes + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        throw JsonError(QStringLiteral("The service's reply is not valid JSON."));
    return doc.array().at(0);
}

// One item that does not decode throws for the whole reply, so a shortened list is never mistaken
// for the full library.
template <typename T> QList<T> decodeItems(const QByteArray& bytes) {
    const QJsonObject object = JsonFields::object(parseJson(bytes), "The service's reply");
    QList<T> items;
    for (const QJsonValue& item : JsonFields::array(object, "items"))
        items.append(T::fromJson(item));
    return items;
}

template <typename T> T decodeItem(const QByteArray& bytes) {
    const QJsonObject object = JsonFields::object(parseJson(bytes), "The service's reply");
    const auto it = object.constFind(QLatin1String("item"));
    // Only a missing key is caught here; a null or wrongly typed item is left for T::fromJson to
    // judge.
    if (it == object.constEnd())
        throw JsonError(QStringLiteral("\"item\" is missing."));
    return T::fromJson(*it);
}

// "api/resumes" for a new item, "api/resumes/<lower-case id>" for an existing one.
QString itemPath(const QString& collection, const std::optional<QUuid>& id) {
    if (!id)
        return collection;
    return collection + QLatin1Char('/') + uuidLower(*id);
}

QJsonValue resumeBody(const QString& name, const QString& content) {
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("content"), content);
    return body;
}

QJsonValue roleBody(const QString& company, const QString& title, const QString& description) {
    QJsonObject body;
    body.insert(QStringLiteral("company"), company);
    body.insert(QStringLiteral("title"), title);
    body.insert(QStringLiteral("description"), description);
    return body;
}

QJsonValue planBody(qint64 size, const QStringList& skip) {
    QJsonObject body;
    body.insert(QStringLiteral("size"), size);
    body.insert(QStringLiteral("skip"), QJsonArray::fromStringList(skip));
    return body;
}

QJsonValue questionsBody(const SessionSetup& setup) {
    QJsonObject body;
    body.insert(QStringLiteral("count"), setup.questionCount);
    body.insert(QStringLiteral("english"), rawValue(setup.english));
    setup.insertChoices(body);
    return body;
}

QStringList decodeQuestions(const QByteArray& bytes) {
    const QJsonObject object = JsonFields::object(parseJson(bytes), "The service's reply");
    // Held to the limits of a question list, like every other way questions come in.
    QStringList questions = JsonFields::textList(object, "questions").mid(0, SessionSetup::maximumQuestions);
    for (QString& question : questions)
        question = SessionSetup::capQuestion(question);
    return questions;
}

// The first line of the role text, cut to 120 user-perceived characters; "Role" when the
// text has no line.
QString legacyRoleTitle(const QString& text) {
    const QString line = splitAtLineBreaks(text).value(0);
    if (line.isEmpty())
        return QStringLiteral("Role");
    // Walks grapheme boundaries, so a letter with combining marks is not cut apart. The position
    // counts UTF-16 units and can therefore exceed 120. For "Nurse" it reaches 5, the next call
    // gives -1, and the whole line is kept.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype end = 0;
    for (int n = 0; n < kLegacyTitleLength; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return line.left(end);
}

// Removing the old entry before the new one goes in front keeps each id single: saving B in [A, B,
// C] gives [B, A, C]. The list is a copy, so the published one changes only through its setter.
template <typename T> QList<T> withFirst(QList<T> list, const T& item) {
    list.removeIf([&](const T& entry) { return entry.id == item.id; });
    list.prepend(item);
    return list;
}

// An id that is not in the list leaves the list as it was.
template <typename T> QList<T> without(QList<T> list, const QUuid& id) {
    list.removeIf([&](const T& entry) { return entry.id == id; });
    return list;
}

// One read of a refresh, decoded. Its failure calls off the other reads, so that the
// refresh reports it at once instead of after the slowest of them.
template <typename T, typename Decode>
QCoro::Task<T> decodedOrCallingOff(QCoro::Task<QByteArray> read, Decode decode,
                                   std::shared_ptr<Cancellation> others) {
    // Decoding sits inside the try as well, so a reply that arrives but does not fit calls off the
    // other reads just as a failed request does.
    try {
        const QByteArray bytes = co_await read;
        co_return decode(bytes);
    } catch (...) {
        // The reads share one Cancellation, so a read that was called off lands here too and
        // cancels again before it rethrows.
        others->cancel();
        throw;
    }
}

// The failure a refresh reports: the first in the order of the reads, leaving out the
// reads that were only called off because of it.
std::exception_ptr reportedFailure(std::initializer_list<std::exception_ptr> failures) {
    // If the resumes were called off because the roles failed, the roles' failure is returned
    // although it comes second. A call-off is returned only when there is no other failure, and
    // null means that every read succeeded.
    std::exception_ptr first;
    for (const std::exception_ptr& failure : failures) {
        if (!failure)
            continue;
        if (!Cancellation::isCancellation(failure))
            return failure;
        if (!first)
            first = failure;
    }
    return first;
}

} // namespace

LibraryStore& LibraryStore::shared() {
    // Created on first use and never deleted, so its destructor does not run at exit, when other
    // static objects may already be gone.
    static LibraryStore* store = new LibraryStore;
    return *store;
}

LibraryStore::LibraryStore(QObject* parent)
    : QObject(parent) {
    // The library belongs to the e-mail published last, so a sign-out, which empties that e-mail,
    // clears it as well.
    connect(&Account::shared(), &Account::emailChanged, this, &LibraryStore::forgetAccount);
}

QList<JobRole> LibraryStore::activeRoles() const {
    QList<JobRole> active;
    // A role without the archived flag counts as active.
    for (const JobRole& role : m_roles)
        if (!role.archived.value_or(false))
            active.append(role);
    return active;
}

// ---- published values ----

void LibraryStore::setResumes(const QList<Resume>& resumes) {
    publish(this, m_resumes, resumes, &LibraryStore::resumesChanged);
}

void LibraryStore::setRoles(const QList<JobRole>& roles) {
    publish(this, m_roles, roles, &LibraryStore::rolesChanged);
}

void LibraryStore::setModels(const QMap<QString, QStringList>& models) {
    publish(this, m_models, models, &LibraryStore::modelsChanged);
}

void LibraryStore::setDefaultModel(const std::optional<DefaultModel>& model) {
    publish(this, m_defaultModel, model, &LibraryStore::defaultModelChanged);
}

void LibraryStore::setLoading(bool loading) {
    publish(this, m_isLoading, loading, &LibraryStore::isLoadingChanged);
}

void LibraryStore::setLoaded(bool loaded) {
    publish(this, m_hasLoaded, loaded, &LibraryStore::hasLoadedChanged);
}

void LibraryStore::setError(const std::optional<QString>& error) {
    publish(this, m_error, error, &LibraryStore::errorChanged);
}

void LibraryStore::publishProfile(const Profile& profile) {
    setModels(profile.models);
    setDefaultModel(profile.defaultModel);
}

void LibraryStore::forgetAccount() {
    // Raised before any signal goes out, so requests under way already count as outdated when a
    // receiver reacts. Clearing m_deletions strands nobody: each delete and its waiters hold their
    // own copy of the shared result.
    ++m_generation;
    m_deleted.clear();
    m_deletions.clear();
    // Falls before the lists are emptied, so a receiver of their signals does not take the empty
    // lists for a loaded library. The loading flag is left alone here; the refresh that set it
    // clears it.
    setLoaded(false);
    setResumes({});
    setRoles({});
    setModels({});
    setDefaultModel(std::nullopt);
    setError(std::nullopt);
}

// The profile's models, only those of available providers that have any; the default
// model as given, whether or not its provider is available.
LibraryStore::Profile LibraryStore::decodeProfile(const QJsonValue& value) {
    const QJsonObject object = JsonFields::object(value, "The profile");
    const QJsonValue modelsValue = object.value(QLatin1String("models"));
    const QJsonObject models = JsonFields::object(modelsValue, "\"models\"");
    const QStringList available = JsonFields::textList(object, "available");

    Profile profile;
    for (auto it = models.constBegin(); it != models.constEnd(); ++it) {
        QStringList ids;
        // The shape is checked before availability, so a malformed list fails the profile even
        // when its provider would be left out below.
        if (!it->isArray())
            throw JsonError(QStringLiteral("The models of \"%1\" are not a list.").arg(it.key()));
        for (const QJsonValue& id : it->toArray()) {
            if (!id.isString())
                throw JsonError(QStringLiteral("A model of \"%1\" is not text.").arg(it.key()));
            ids.append(nfc(id.toString()));
        }
        // Two keys that differ only in Unicode normalization become one provider here, and the
        // later usable list replaces the earlier.
        const QString provider = nfc(it.key());
        if (available.contains(provider) && !ids.isEmpty())
            profile.models.insert(provider, ids);
    }
    if (JsonFields::isPresent(object, "default")) {
        const QJsonObject pair = JsonFields::object(object.value(QLatin1String("default")), "\"default\"");
        DefaultModel model;
        model.provider = JsonFields::text(pair, "provider");
        model.model = JsonFields::text(pair, "model");
        profile.defaultModel = model;
    }
    return profile;
}

// ---- reading ----

QCoro::Task<QByteArray> LibraryStore::fetch(QString path, std::shared_ptr<Cancellation> cancellation) {
    Account& account = Account::shared();
    ServiceRequest request = co_await account.authorizedRequest(path, "GET");
    // The cancellation takes effect from send() on. A read called off earlier still waits for its
    // request to be built and then fails in send().
    request.cancellation = cancellation;
    co_return co_await account.send(std::move(request));
}

QCoro::Task<void> LibraryStore::refresh() {
    if (!Account::shared().isSignedIn())
        co_return;
    // After a suspension two things may have changed: the store may be gone, or the account. self
    // has to be tested first, because m_generation is itself a member.
    QPointer<LibraryStore> self(this);
    const quint64 generation = m_generation;
    setLoading(true);

    // All three are under way before the first is awaited; the first to fail calls off
    // the others.
    const auto cancellation = std::make_shared<Cancellation>();
    const QString resumesPath = QStringLiteral("api/resumes");
    const QString rolesPath = QStringLiteral("api/roles");
    const QString profilePath = QStringLiteral("api/profile");
    // A QCoro::Task runs from its creation up to its first suspension, without waiting for a
    // co_await, so creating these three tasks is what starts the reads side by side.
    QCoro::Task<QList<Resume>> resumesRead = decodedOrCallingOff<QList<Resume>>(
        fetch(resumesPath, cancellation), &decodeItems<Resume>, cancellation);
    QCoro::Task<QList<JobRole>> rolesRead = decodedOrCallingOff<QList<JobRole>>(
        fetch(rolesPath, cancellation), &decodeItems<JobRole>, cancellation);
    QCoro::Task<Profile> profileRead = decodedOrCallingOff<Profile>(
        fetch(profilePath, cancellation),
        [](const QByteArray& bytes) { return decodeProfile(parseJson(bytes)); }, cancellation);

    // Every read is awaited, also those called off, so none outlives the refresh.
    std::exception_ptr resumesFailure;
    std::exception_ptr rolesFailure;
    std::exception_ptr profileFailure;
    QList<Resume> resumes;
    QList<JobRole> roles;
    Profile profile;
    // Each await has its own try: with a single one around all three, the first failure would skip
    // the remaining awaits.
    try {
        resumes = co_await resumesRead;
    } catch (...) {
        resumesFailure = std::current_exception();
    }
    try {
        roles = co_await rolesRead;
    } catch (...) {
        rolesFailure = std::current_exception();
    }
    try {
        profile = co_await profileRead;
    } catch (...) {
        profileFailure = std::current_exception();
    }
    const std::exception_ptr failure = reportedFailure({resumesFailure, rolesFailure, profileFailure});
    if (!self)
        co_return;
    if (generation != m_generation) {
        // Another account's library: nothing of it is shown.
        setLoading(false);
        co_return;
    }
    // The lists and the loaded flag stay as the last successful refresh left them; a failed one
    // changes only the error and the loading flag.
    if (failure) {
        klog("library: refresh failed: %s", qPrintable(describe(failure)));
        setError(describe(failure));
        setLoading(false);
        co_return;
    }

    // The loaded flag is set last, so whoever reacts to it finds the lists, the models and the
    // cleared error in place.
    setResumes(resumes);
    setRoles(roles);
    publishProfile(profile);
    setError(std::nullopt);
    setLoaded(true);

    std::exception_ptr importFailure;
    // Comes after publishing because the import looks at m_resumes and m_roles to decide what is
    // needed. Before that, empty lists could mean merely unread, and the earlier texts would be
    // added beside existing items.
    try {
        co_await importLegacyProfileOnce(generation);
    } catch (...) {
        importFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed import leaves the library shown and loaded and reports only an error. The imported
    // flag is still unset, so the next successful refresh tries again.
    if (importFailure && generation == m_generation) {
        klog("library: import of the earlier profile failed: %s", qPrintable(describe(importFailure)));
        setError(describe(importFailure));
    }
    setLoading(false);
}

QCoro::Task<void> LibraryStore::refreshModels() {
    if (!Account::shared().isSignedIn())
        co_return;
    QPointer<LibraryStore> self(this);
    const quint64 generation = m_generation;
    std::optional<Profile> profile;
    try {
        const QString path = QStringLiteral("api/profile");
        const QByteArray bytes = co_await fetch(path);
        const QJsonValue value = parseJson(bytes);
        // A null profile is skipped, not decoded, and the models shown stay.
        if (!value.isNull())
            profile = decodeProfile(value);
    } catch (...) {
        // Fails silently: neither the error nor the loading flag is touched, and the earlier
        // models remain.
        co_return;
    }
    if (!self || !profile || generation != m_generation)
        co_return;
    publishProfile(*profile);
}

// ---- the legacy profile ----

QCoro::Task<void> LibraryStore::importLegacyProfileOnce(quint64 generation) {
    // Overlapping refreshes share one import, so the texts become one resume and one role.
    if (m_import) {
        // A copy, because the running import resets m_import when it ends. Whoever waits here gets
        // the same outcome, a failure included.
        const SharedResult<bool> running = *m_import;
        co_await running;
        co_return;
    }
    QPointer<LibraryStore> self(this);
    SharedResult<bool> result;
    // Set before the first suspension; an overlapping refresh would otherwise find nothing here
    // and start a second import.
    m_import = result;
    std::exception_ptr failure;
    try {
        co_await importLegacyProfile(generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the result is settled, so code that resumes on the result does not find a
    // finished import still listed as running. The local result is settled even when the store is
    // gone.
    if (self)
        self->m_import.reset();
    if (failure) {
        result.fail(failure);
        std::rethrow_exception(failure);
    }
    result.complete(true);
}

QCoro::Task<void> LibraryStore::importLegacyProfile(quint64 generation) {
    // The flag belongs to the settings, not to an account: once it is set, an account signed in
    // later is not given the earlier texts.
    if (Defaults::boolean(kImportedKey))
        co_return;
    QPointer<LibraryStore> self(this);
    const QString roleText = Defaults::string(kLegacyRoleKey).value_or(QString()).trimmed();
    const QString profileText = Defaults::string(kLegacyProfileKey).value_or(QString()).trimmed();

    // A text is sent only into an empty list, which makes a retry harmless. If the resume was
    // saved but the role failed, the next refresh lists that resume, and only the role is sent
    // again.
    if (m_resumes.isEmpty() && !profileText.isEmpty()) {
        const std::optional<QUuid> noId;
        const QString name = QStringLiteral("My resume");
        co_await saveResume(noId, name, profileText);
        // The account changed meanwhile: the rest waits for a refresh of the new one.
        if (!self || generation != m_generation)
            co_return;
    }
    if (m_roles.isEmpty() && !roleText.isEmpty()) {
        const std::optional<QUuid> noId;
        const QString company;
        const QString title = legacyRoleTitle(roleText);
        co_await saveRole(noId, company, title, roleText);
        if (!self || generation != m_generation)
            co_return;
    }
    // Reached only when nothing above threw and the account stayed the same, so an interrupted
    // import is repeated. It is also set when there was nothing to bring over.
    Defaults::setValue(kImportedKey, true);
}

// ---- editing ----

template <typename T>
QCoro::Task<T> LibraryStore::saveItem(QString collection, std::optional<QUuid> id, QJsonValue body,
                                      ItemList<T> list) {
    // The ItemList names the member list and the setter that publishes it, so this one body serves
    // both resumes and roles.
    QPointer<LibraryStore> self(this);
    const quint64 generation = m_generation;
    Account& account = Account::shared();
    const QString path = itemPath(collection, id);
    const QByteArray method = id ? "PUT" : "POST";
    const std::optional<QJsonValue> payload = body;
    ServiceRequest request = co_await account.authorizedRequest(path, method, payload);
    const QByteArray reply = co_await account.send(std::move(request));
    // The list takes the item as the service returned it, not as it was sent; a new item gets its
    // id only from this reply.
    const T saved = decodeItem<T>(reply);
    // A change that was under way while the item was deleted must not bring it back.
    const bool deletedMeanwhile = self && id && m_deleted.contains(*id);
    if (self && generation == m_generation && !deletedMeanwhile) {
        (this->*list.publish)(withFirst(this->*list.items, saved));
        setError(std::nullopt);
    }
    // Returned even when it was not published, since the service did accept the change.
    co_return saved;
}

template <typename T>
QCoro::Task<void> LibraryStore::deleteItem(QString collection, QUuid id, ItemList<T> list) {
    // A second delete of the item while the first runs sends nothing: it ends as the first.
    if (const auto running = m_deletions.constFind(id); running != m_deletions.cend()) {
        // Copied out of the map, because the first delete removes its entry before it settles the
        // result.
        const SharedResult<bool> first = *running;
        co_await first;
        co_return;
    }
    SharedResult<bool> deletion;
    // Entered before the first suspension, so that a second call made meanwhile finds it.
    m_deletions.insert(id, deletion);
    QPointer<LibraryStore> self(this);
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    try {
        Account& account = Account::shared();
        const QString path = itemPath(collection, id);
        ServiceRequest request = co_await account.authorizedRequest(path, "DELETE");
        co_await account.send(std::move(request));
    } catch (...) {
        // Kept instead of thrown on, so the cleanup below runs after a failure too. An entry left
        // in m_deletions would hand this old failure to later deletes of the item, and none of
        // them would be sent.
        failure = std::current_exception();
    }
    if (self) {
        m_deletions.remove(id);
        // A failed delete leaves the item listed and can be repeated. After an account change the
        // id is not recorded, since m_deleted by then serves the new account.
        if (!failure && generation == m_generation) {
            m_deleted.insert(id);
            (this->*list.publish)(without(this->*list.items, id));
        }
    }
    if (failure) {
        // Settled before the rethrow, so that callers waiting on this delete fail with the same
        // error as the first.
        deletion.fail(failure);
        std::rethrow_exception(failure);
    }
    deletion.complete(true);
}

QCoro::Task<Resume> LibraryStore::saveResume(std::optional<QUuid> id, QString name, QString content) {
    const QString collection = QStringLiteral("api/resumes");
    const QJsonValue body = resumeBody(name, content);
    co_return co_await saveItem(collection, id, body, resumeList());
}

QCoro::Task<JobRole> LibraryStore::saveRole(std::optional<QUuid> id, QString company, QString title,
                                            QString description) {
    const QString collection = QStringLiteral("api/roles");
    const QJsonValue body = roleBody(company, title, description);
    co_return co_await saveItem(collection, id, body, roleList());
}

// Takes its own copy, so the caller may pass an element of the very list this delete shortens.
QCoro::Task<void> LibraryStore::deleteResume(Resume resume) {
    const QString collection = QStringLiteral("api/resumes");
    co_await deleteItem(collection, resume.id, resumeList());
}

QCoro::Task<void> LibraryStore::deleteRole(JobRole role) {
    const QString collection = QStringLiteral("api/roles");
    co_await deleteItem(collection, role.id, roleList());
}

// ---- practice ----

QCoro::Task<CoachPlan> LibraryStore::fetchCoachPlan(QUuid roleId, qint64 size, QStringList skip) {
    // The plan goes to the caller alone and nothing in the store changes, so no generation is
    // compared here.
    Account& account = Account::shared();
    const QString path = QStringLiteral("api/roles/") + uuidLower(roleId) + QStringLiteral("/plan");
    const std::optional<QJsonValue> body = planBody(size, skip);
    ServiceRequest request = co_await account.authorizedRequest(path, "POST", body);
    const QByteArray reply = co_await account.send(std::move(request));
    co_return CoachPlan::fromJson(parseJson(reply));
}

QCoro::Task<QStringList> LibraryStore::generateQuestions(SessionSetup setup) {
    // Without a role nothing is sent, and the empty list is a normal result, not an error.
    if (!setup.roleId)
        co_return QStringList();
    ServiceRequest request = co_await questionsRequest(setup);
    const QByteArray reply = co_await Account::shared().send(std::move(request));
    co_return decodeQuestions(reply);
}

QCoro::Task<ServiceRequest> LibraryStore::questionsRequest(SessionSetup setup) {
    const QString path = QStringLiteral("api/questions");
    const std::optional<QJsonValue> body = questionsBody(setup);
    ServiceRequest request = co_await Account::shared().authorizedRequest(path, "POST", body);
    // Set on the finished request, so time spent on building it does not count. Qt aborts the
    // transfer when no data moves for this long.
    request.request.setTransferTimeout(questionsTimeoutMs);
    co_return request;
}

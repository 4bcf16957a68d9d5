/*
 * Serves an account's resumes and roles from memory, together with the profile, plan, workspace
 * and question replies that go with them. The library function makes one CannedLibrary and
 * registers handlers that share it, so a change made by one request is seen by the next. A
 * request's e-mail selects a shelf, which is built the first time it is asked for, and the list
 * handlers edit that shelf in place through references. Ids are kept and compared in lower case,
 * so the path and lookup helpers lower them before searching. Plan, workspace and question replies
 * are mostly fixed text, shaped by the role or the request body.
 */
#include "CannedLibrary.h"

#include "CannedReplies.h"
#include "FakeService.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

namespace {

// Without braces the id has the 36 characters that idInPath demands, and in lower case it matches
// the exact comparison in indexOfId.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

FakeReply refusal(int status, const QString& text) {
    QJsonObject body;
    body.insert(QStringLiteral("error"), text);
    return FakeReply::json(status, body);
}

FakeReply itemReply(const QJsonObject& item) {
    QJsonObject body;
    body.insert(QStringLiteral("item"), item);
    return FakeReply::json(200, body);
}

FakeReply itemsReply(const QList<QJsonObject>& items) {
    QJsonArray array;
    for (const QJsonObject& item : items)
        array.append(item);
    QJsonObject body;
    body.insert(QStringLiteral("items"), array);
    return FakeReply::json(200, body);
}

// The texts of keys, all required.
bool readTexts(const QJsonObject& body, const QStringList& keys, QJsonObject& into) {
    // Just the listed keys are copied, so an "id" sent by the client is ignored. An empty string
    // passes, since only the type is checked. When a later key fails, the earlier ones are already
    // in the target; callers therefore pass a working copy and drop it on false.
    for (const QString& key : keys) {
        const QJsonValue value = body.value(key);
        if (!value.isString())
            return false;
        into.insert(key, value);
    }
    return true;
}

// "/api/roles/<id>" and "/api/roles/<id>/plan": the id, lower case, or empty.
QString idInPath(const QString& path, const QString& collection, const QString& tail = QString()) {
    // The slash is part of the prefix, so "/api/roles" itself, or a longer name that merely begins
    // like it, does not match. With the default tail the endsWith test passes for any path.
    const QString prefix = collection + QLatin1Char('/');
    if (!path.startsWith(prefix) || !path.endsWith(tail))
        return {};
    // For "/api/roles/<id>/plan" the prefix has 11 characters and the tail 5, so 52 - 11 - 5
    // leaves the 36 of the id. Prefix and tail may share a slash: "/api/roles/plan" gives 15 - 11
    // - 5 = -1, which mid takes as "to the end", and the resulting "plan" fails the id test below.
    const QString id = path.mid(prefix.size(), path.size() - prefix.size() - tail.size());
    // QUuid also parses an id in braces, which has 38 characters; the length test leaves just the
    // plain form. The all-zero id counts as null and is refused too.
    if (QUuid::fromString(id).isNull() || id.size() != 36)
        return {};
    return id.toLower();
}

// Compares the case exactly, so the id must come in lower case. The create route and the starter
// shelf give their items an id, so the empty id that idInPath returns for a bad path finds none of
// these.
qsizetype indexOfId(const QList<QJsonObject>& items, const QString& id) {
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).value(QStringLiteral("id")).toString() == id)
            return i;
    return -1;
}

// One collection ("/api/resumes" or "/api/roles") with its list, create, change and delete.
void collection(FakeService& service, std::shared_ptr<CannedLibrary> library, const QString& path,
                const QStringList& keys, const QString& noun,
                QList<QJsonObject>& (CannedLibrary::*list)(const QString&)) {
    using CannedReplies::api;
    // The member pointer decides whether this route works on resumes or roles. It is applied to
    // *library because shared_ptr has no ->* operator.
    api(service, "GET", path, [library, list](const FakeRequest&, const QString& email) {
        return itemsReply(((*library).*list)(email));
    });
    api(service, "POST", path, [library, list, keys, noun](const FakeRequest& request, const QString& email) {
        QJsonObject item;
        if (!readTexts(request.json(), keys, item))
            return refusal(400,
                           QStringLiteral("The %1 needs %2.").arg(noun, keys.join(QStringLiteral(", "))));
        // The id is set after the texts are read, so it is the service's own. The new item then
        // goes to the front, which makes the list run from newest to oldest.
        item.insert(QStringLiteral("id"), newId());
        ((*library).*list)(email).prepend(item);
        return itemReply(item);
    });
    const QString itemPath = path + QStringLiteral("/*");
    api(service, "PUT", itemPath,
        [library, list, keys, noun, path](const FakeRequest& request, const QString& email) {
            // This must be a reference: the removal and the insertion below have to reach the
            // stored shelf and not a copy.
            QList<QJsonObject>& items = ((*library).*list)(email);
            // A malformed id and an unknown one both end in -1, so both get the same 404.
            const qsizetype i = indexOfId(items, idInPath(request.path, path));
            if (i < 0)
                return refusal(404, QStringLiteral("No such %1.").arg(noun));
            // Works on a copy that starts from the stored item. Fields outside the keys, such as
            // "id" or "archived", are carried over, and a body that fails readTexts leaves the
            // stored item as it was.
            QJsonObject item = items.at(i);
            if (!readTexts(request.json(), keys, item))
                return refusal(400,
                               QStringLiteral("The %1 needs %2.").arg(noun, keys.join(QStringLiteral(", "))));
            // The changed item moves to the front: changing C in A, B, C gives C, A, B. The
            // removal has to come first, because the prepend shifts the old entry to i + 1.
            items.removeAt(i);
            items.prepend(item);
            return itemReply(item);
        });
    api(service, "DELETE", itemPath,
        [library, list, noun, path](const FakeRequest& request, const QString& email) {
            QList<QJsonObject>& items = ((*library).*list)(email);
            const qsizetype i = indexOfId(items, idInPath(request.path, path));
            if (i < 0)
                return refusal(404, QStringLiteral("No such %1.").arg(noun));
            // Once removed, the item is unknown to the list, so repeating the same request gives
            // the 404 above.
            items.removeAt(i);
            QJsonObject body;
            body.insert(QStringLiteral("ok"), true);
            return FakeReply::json(200, body);
        });
}

// The same for all accounts. The default has to name a provider that is in "available" and a model
// listed under that provider, as it does here; change the three together.
QJsonObject profile() {
    QJsonObject models;
    models.insert(QStringLiteral("anthropic"),
                  QJsonArray{QStringLiteral("claude-sonnet-4-5"), QStringLiteral("claude-haiku-4-5")});
    models.insert(QStringLiteral("openai"),
                  QJsonArray{QStringLiteral("gpt-4.1"), QStringLiteral("gpt-4.1-mini")});
    models.insert(QStringLiteral("xai"), QJsonArray{QStringLiteral("grok-3-mini")});
    // Listed, but not offered to this account.
    models.insert(QStringLiteral("mistral"), QJsonArray{QStringLiteral("mistral-large")});
    QJsonObject fallback;
    fallback.insert(QStringLiteral("provider"), QStringLiteral("anthropic"));
    fallback.insert(QStringLiteral("model"), QStringLiteral("claude-sonnet-4-5"));
    QJsonObject body;
    body.insert(QStringLiteral("models"), models);
    body.insert(QStringLiteral("available"),
                QJsonArray{QStringLiteral("anthropic"), QStringLiteral("openai"), QStringLiteral("xai")});
    body.insert(QStringLiteral("default"), fallback);
    return body;
}

// A null reason is allowed and makes plan leave the "reason" key out altogether. The text also
// serves as the question's identity when plan looks it up in the skip list.
struct BankQuestion {
    const char* text;
    const char* reason;
};

// The role's question bank, in the order the plan offers it.
const BankQuestion kBank[] = {
    {"Tell me about yourself and why this role.", "Every interview opens with it."},
    {"Describe a system you designed end to end. What would you change now?",
     "The job ad asks for ownership of services from design to production."},
    {"Tell me about a time you disagreed with a teammate on a technical decision.",
     "Your last answer to this was rated as needing work."},
    {"How do you keep a service reliable when traffic grows tenfold?", "Not practised yet."},
    {"Walk me through a production incident you led.", "The team is on call; expect it."},
    {"How do you decide what not to build?", nullptr},
    {"What is the hardest bug you have tracked down?", "Not practised yet."},
    {"Where do you want to be in three years?", nullptr},
};

// Just the question list depends on the request; progress and readiness are the same for any role,
// size or skip list.
FakeReply plan(const FakeRequest& request) {
    const QJsonObject body = request.json();
    const QJsonValue size = body.value(QStringLiteral("size"));
    const QJsonValue skip = body.value(QStringLiteral("skip"));
    // A missing "size" is undefined and not a number, so it is refused as well. Zero is accepted
    // and gives an empty question list.
    if (!size.isDouble() || size.toDouble() < 0 || !skip.isArray())
        return refusal(400, QStringLiteral("The plan needs \"size\" and \"skip\"."));
    QStringList skipped;
    // Entries that are no strings turn into empty texts, which match no question in the bank.
    for (const QJsonValue& text : skip.toArray())
        skipped.append(text.toString());

    QJsonArray questions;
    for (const BankQuestion& entry : kBank) {
        // The limit counts the questions taken and not those looked at, so skipped ones use up no
        // places: size 2 with the first question skipped gives the second and third. A size that
        // is no whole number, such as 2.5, reads as 0 through toInt and gives none.
        if (questions.size() >= size.toInt())
            break;
        const QString text = QString::fromUtf8(entry.text);
        // A question is skipped only on its full, exact text, case included, so the client has to
        // send back the text it was given.
        if (skipped.contains(text))
            continue;
        QJsonObject question;
        question.insert(QStringLiteral("text"), text);
        if (entry.reason)
            question.insert(QStringLiteral("reason"), QString::fromUtf8(entry.reason));
        questions.append(question);
    }
    QJsonObject progress;
    // The total follows the bank, but the counts below are written by hand: 1 strong + 2 good + 1
    // needing work + 4 not practised = 8, the size of kBank. "prepared" is strong plus good, 1 + 2
    // = 3. A question added to the bank needs these adjusted.
    progress.insert(QStringLiteral("total"), int(std::size(kBank)));
    progress.insert(QStringLiteral("strong"), 1);
    progress.insert(QStringLiteral("good"), 2);
    progress.insert(QStringLiteral("needsWork"), 1);
    progress.insert(QStringLiteral("notPractised"), 4);
    progress.insert(QStringLiteral("prepared"), 3);
    QJsonObject readiness;
    readiness.insert(QStringLiteral("score"), 58);
    readiness.insert(QStringLiteral("band"), QStringLiteral("Getting there"));
    QJsonObject reply;
    reply.insert(QStringLiteral("questions"), questions);
    reply.insert(QStringLiteral("progress"), progress);
    reply.insert(QStringLiteral("readiness"), readiness);
    return FakeReply::json(200, reply);
}

// The role arrives already looked up and is empty when there is none. The body is checked before
// the role, so a malformed request gets 400 even if its role is unknown too.
FakeReply questions(const QJsonObject& role, const FakeRequest& request) {
    const QJsonObject body = request.json();
    const QJsonValue count = body.value(QStringLiteral("count"));
    if (!body.value(QStringLiteral("roleId")).isString() || !count.isDouble() ||
        !body.value(QStringLiteral("english")).isString())
        return refusal(400, QStringLiteral("The questions need \"roleId\", \"count\" and \"english\"."));
    if (role.isEmpty())
        return refusal(404, QStringLiteral("No such role."));
    const QString title = role.value(QStringLiteral("title")).toString();
    const QString company = role.value(QStringLiteral("company")).toString();
    const QString where = company.isEmpty() ? QStringLiteral("here") : company;
    // The first text fills both places with a single arg call. Chained calls would scan the
    // inserted title again, and a title containing "%2" would then swallow the company.
    const QStringList written = {
        QStringLiteral("What draws you to the %1 role at %2?").arg(title, where),
        QStringLiteral("Which part of this job ad would be new to you, and how would you ramp up?"),
        QStringLiteral("Tell me about a project that shows you can do this job from day one."),
        QStringLiteral("How would you spend your first 90 days as %1?").arg(title),
        QStringLiteral("What would your last manager say you should work on?"),
        QStringLiteral("Describe a time you had to learn a new domain quickly."),
    };
    QJsonArray texts;
    // A count of 10 gives all six texts and a count of 3 the first three; zero or less gives an
    // empty array, still with status 200.
    for (int i = 0; i < qMin(count.toInt(), int(written.size())); ++i)
        texts.append(written.at(i));
    QJsonObject reply;
    reply.insert(QStringLiteral("questions"), texts);
    return FakeReply::json(200, reply);
}

// The role's material on the dashboard, as "/api/roles/<id>/workspace" gives it. The starter
// role has all of it; any other role only the user's earlier general notes.
FakeReply workspace(const QJsonObject& role) {
    const QString general = QStringLiteral(
        "Software engineer since 2017. Backend services in Go and Kotlin, some data engineering.");
    QJsonObject material{{"background", general}, {"principles", ""}, {"principlesFrom", QJsonValue::Null}};
    QJsonObject reply{{"material", material}};
    // The role is recognised by its title alone. A role the user creates with this exact title
    // gets the full material as well, and the starter role loses it when it is renamed.
    if (role.value(QStringLiteral("title")).toString() != QLatin1String("Senior Backend Engineer")) {
        reply.insert(QStringLiteral("role"), QJsonObject{{"background", ""}});
        reply.insert(QStringLiteral("stories"), QJsonArray());
        return FakeReply::json(200, reply);
    }
    reply.insert(
        QStringLiteral("role"),
        QJsonObject{{"background",
                     "BILLING PLATFORM, 2019–2024\n"
                     "- Moved invoicing from a nightly batch to event-driven services on Kafka; "
                     "invoice errors fell by 40 % and month-end close went from 3 days to 4 hours.\n"
                     "- Led the on-call rotation for payments: runbooks, alert budgets, blameless reviews."},
                    {"principles", "Small changes, shipped often, measured in production."},
                    {"notes", "Keep answers concrete: numbers first, then how."}});
    reply.insert(QStringLiteral("stories"),
                 QJsonArray{QJsonObject{{"title", "Billing migration"}},
                            QJsonObject{{"title", "Kafka outage"}}, QJsonObject{{"title", "Hiring loop"}}});
    QJsonArray questions;
    // The eight statuses are three "approved", two "draft" and three "Approved" with a capital. A
    // reader that ignores case counts six approved, one that compares exactly counts three.
    for (int i = 0; i < 8; ++i)
        questions.append(QJsonObject{{"answer_status", i < 3 ? "approved" : (i < 5 ? "draft" : "Approved")}});
    reply.insert(QStringLiteral("questions"), questions);
    // Two ratings up, one down and one of 0, which is neither.
    reply.insert(QStringLiteral("feedback"),
                 QJsonArray{QJsonObject{{"rating", 1}}, QJsonObject{{"rating", 1}},
                            QJsonObject{{"rating", -1}}, QJsonObject{{"rating", 0}}});
    return FakeReply::json(200, reply);
}

} // namespace

// ---- the library's data ----

CannedLibrary::CannedLibrary(bool starterLibrary)
    : m_starterLibrary(starterLibrary) {}

CannedLibrary::Shelf& CannedLibrary::shelf(const QString& email) {
    const QString key = email.toLower();
    auto it = m_shelves.find(key);
    if (it != m_shelves.end())
        return *it;
    Shelf shelf;
    if (m_starterLibrary) {
        // Kept in a variable because the open role below refers to this resume through its
        // "resume_id".
        const QString resumeId = newId();
        QJsonObject resume;
        resume.insert(QStringLiteral("id"), resumeId);
        resume.insert(QStringLiteral("name"), QStringLiteral("Backend resume"));
        resume.insert(QStringLiteral("content"),
                      QStringLiteral("Senior software engineer, 8 years.\n"
                                     "Led the move of a billing platform to event-driven services; "
                                     "invoice errors fell by 40 %.\n"
                                     "Runs the on-call rotation for payments; mentors two engineers."));
        shelf.resumes.append(resume);

        QJsonObject role;
        // Read once, while the shelf is built; a shelf that exists keeps the id it has. The id is
        // stored as given and lookups compare in lower case, so one with capitals would not be
        // found. Several accounts may share it, since a search stays within one shelf.
        role.insert(QStringLiteral("id"), m_starterRoleId.isEmpty() ? newId() : m_starterRoleId);
        role.insert(QStringLiteral("company"), QStringLiteral("Northwind Analytics"));
        role.insert(QStringLiteral("title"), QStringLiteral("Senior Backend Engineer"));
        role.insert(QStringLiteral("description"),
                    QStringLiteral("Own the services behind our reporting product: design, build, run. "
                                   "Go or Kotlin, PostgreSQL, Kafka. On-call one week in six."));
        role.insert(QStringLiteral("resume_id"), resumeId);
        role.insert(QStringLiteral("archived"), false);
        shelf.roles.append(role);

        QJsonObject older;
        older.insert(QStringLiteral("id"), newId());
        older.insert(QStringLiteral("company"), QStringLiteral("Harbour Freight Systems"));
        older.insert(QStringLiteral("title"), QStringLiteral("Platform Engineer"));
        older.insert(QStringLiteral("description"),
                     QStringLiteral("Keep our Kubernetes platform fast and boring."));
        // The second role covers the other case of both fields: no resume attached, and archived.
        older.insert(QStringLiteral("resume_id"), QJsonValue::Null);
        older.insert(QStringLiteral("archived"), true);
        shelf.roles.append(older);
    }
    // insert stores a copy and returns an iterator to it. The reference must be to that copy,
    // since the local shelf ends with this call. An empty shelf is stored too, so that items added
    // later have a place to stay.
    return *m_shelves.insert(key, shelf);
}

QList<QJsonObject>& CannedLibrary::resumes(const QString& email) {
    return shelf(email).resumes;
}

QList<QJsonObject>& CannedLibrary::roles(const QString& email) {
    return shelf(email).roles;
}

// Returns a copy, so changing the result does not change the library; use roles for that. Callers
// test isEmpty for "not found", which works because a stored role holds at least the id it was
// found by.
QJsonObject CannedLibrary::role(const QString& email, const QString& id) {
    const QList<QJsonObject>& list = roles(email);
    const qsizetype i = indexOfId(list, id.toLower());
    return i < 0 ? QJsonObject() : list.at(i);
}

// ---- the routes ----

namespace CannedReplies {

// The handlers hold copies of the shared pointer, so the data outlives this call even if the
// caller drops the result. A caller that keeps it sees and can change what the routes serve.
std::shared_ptr<CannedLibrary> library(FakeService& service, bool starterLibrary) {
    auto library = std::make_shared<CannedLibrary>(starterLibrary);
    collection(service, library, QStringLiteral("/api/resumes"),
               {QStringLiteral("name"), QStringLiteral("content")}, QStringLiteral("resume"),
               &CannedLibrary::resumes);
    collection(service, library, QStringLiteral("/api/roles"),
               {QStringLiteral("company"), QStringLiteral("title"), QStringLiteral("description")},
               QStringLiteral("role"), &CannedLibrary::roles);
    api(service, "GET", QStringLiteral("/api/profile"),
        [](const FakeRequest&, const QString&) { return FakeReply::json(200, profile()); });

    // The role paths also carry the plan: "/api/roles/<id>/plan".
    api(service, "POST", QStringLiteral("/api/roles/*"),
        [library](const FakeRequest& request, const QString& email) {
            // The star pattern also covers paths without the "/plan" ending. Those give an empty
            // id and "Not found", while a well-formed id that the account lacks gives "No such
            // role."
            const QString id = idInPath(request.path, QStringLiteral("/api/roles"), QStringLiteral("/plan"));
            if (id.isEmpty())
                return refusal(404, QStringLiteral("Not found"));
            if (library->role(email, id).isEmpty())
                return refusal(404, QStringLiteral("No such role."));
            return plan(request);
        });
    api(service, "GET", QStringLiteral("/api/roles/*"),
        [library](const FakeRequest& request, const QString& email) {
            // Only the workspace is served below a role: a GET of "/api/roles/<id>" alone lacks
            // the ending and gets 404. The list itself comes from the route that collection
            // registers.
            const QString id =
                idInPath(request.path, QStringLiteral("/api/roles"), QStringLiteral("/workspace"));
            if (id.isEmpty())
                return refusal(404, QStringLiteral("Not found"));
            const QJsonObject role = library->role(email, id);
            if (role.isEmpty())
                return refusal(404, QStringLiteral("No such role."));
            return workspace(role);
        });
    api(service, "POST", QStringLiteral("/api/questions"),
        [library](const FakeRequest& request, const QString& email) {
            // A missing "roleId" reads as an empty id and finds no role; questions then checks the
            // body first and answers 400, not 404.
            const QString id = request.json().value(QStringLiteral("roleId")).toString();
            return questions(library->role(email, id), request);
        });
    return library;
}

} // namespace CannedReplies

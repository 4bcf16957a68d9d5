/*
 * Measures one request against hand-written rules and returns a sentence for each mismatch.
 * problems() picks the rules by the start of the path, checks the headers itself, then asks
 * serviceRequest() or authRequest() for an Expected, which holds a body shape and an optional
 * extra check. A shape is a function that calls a Keys reader for each key it accepts; the reader
 * notes wrong or missing keys as it goes, and done() must run last to report the leftovers. The
 * checks append to one shared list and mostly carry on after a mismatch, so one run can report
 * several.
 */
#include "ServiceContract.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// The length of 36, which is 32 hex digits and 4 hyphens, shuts out the form in braces that QUuid
// also parses. The all-zero id fails as well, since QUuid counts it as null.
bool isLowerIdText(const QString& text) {
    return text.size() == 36 && !QUuid::fromString(text).isNull() && text == text.toLower();
}

// JSON has a single number type, so the value decides: 3 and 3.0 pass, 3.5 does not, and the text
// "3" fails at isDouble().
bool isInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && std::floor(number) == number;
}

// Date-time text in UTC, whole seconds: 2025-03-01T14:05:09Z.
bool isDateTime(const QJsonValue& value) {
    // Only the form is compared. "14:05:09.250Z" fails for its fraction and "14:05:09+00:00" for
    // its offset, although both are valid ISO 8601 times in UTC.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

// The keys of one JSON object, checked one by one; done() reports every key nobody asked
// for, so an object holds exactly the keys its reader names.
class Keys {
public:
    // The list is held by reference and must outlive the reader. Nested readers get the same list,
    // so their findings land in it in the order they are made.
    Keys(QJsonObject object, QString where, QStringList& problems)
        : m_object(std::move(object))
        , m_where(std::move(where))
        , m_problems(problems) {}

    // Optional excuses only a missing key. One that is there must still be of the right kind, and
    // a JSON null counts as there, so sending null in place of leaving the key out is reported.
    enum Presence { required, optional };

    void text(const char* key, Presence presence = required) {
        check(key, presence, "a text", [](const QJsonValue& v) { return v.isString(); });
    }
    // The allowed values are joined into the message, as in: "kind" is not "live" or "mock". The
    // pointer from qPrintable() stays valid because its temporary lives until the whole check()
    // call has ended.
    void oneOf(const char* key, const QStringList& allowed, Presence presence = required) {
        check(key, presence,
              qPrintable(QLatin1Char('"') + allowed.join(QStringLiteral("\" or \"")) + QLatin1Char('"')),
              [allowed](const QJsonValue& v) { return v.isString() && allowed.contains(v.toString()); });
    }
    void boolean(const char* key, Presence presence = required) {
        check(key, presence, "true or false", [](const QJsonValue& v) { return v.isBool(); });
    }
    void integer(const char* key, Presence presence = required) {
        check(key, presence, "a whole number", isInteger);
    }
    void lowerId(const char* key, Presence presence = required) {
        check(key, presence, "a lower-case id",
              [](const QJsonValue& v) { return v.isString() && isLowerIdText(v.toString()); });
    }
    void dateTime(const char* key, Presence presence = required) {
        check(key, presence, "a UTC date-time in whole seconds", isDateTime);
    }
    void nonEmptyText(const char* key, Presence presence = required) {
        check(key, presence, "a text that is not empty",
              [](const QJsonValue& v) { return v.isString() && !v.toString().isEmpty(); });
    }
    // An empty list passes, since all_of() is true for an empty range; a single entry that is not
    // a text fails the whole list.
    void texts(const char* key, Presence presence = required) {
        check(key, presence, "a list of texts", [](const QJsonValue& v) {
            if (!v.isArray())
                return false;
            const QJsonArray array = v.toArray();
            return std::all_of(array.begin(), array.end(), [](const QJsonValue& e) { return e.isString(); });
        });
    }
    // Looks no further than the type: the keys inside are neither checked nor reported.
    void anyObject(const char* key, Presence presence = required) {
        check(key, presence, "an object", [](const QJsonValue& v) { return v.isObject(); });
    }
    // The shape runs on a reader of its own, so the inner keys are counted apart from the outer
    // ones. The location grows with the depth: "setup" inside "the body" is reported as "the
    // body.setup". The inner done() has to follow the shape, or each key the shape is about to
    // name would be reported as unknown.
    void object(const char* key, const std::function<void(Keys&)>& shape, Presence presence = required) {
        if (!take(key, presence))
            return;
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isObject()) {
            problem(key, "an object");
            return;
        }
        Keys inner(value.toObject(), m_where + QLatin1Char('.') + QLatin1String(key), m_problems);
        shape(inner);
        inner.done();
    }
    // Applies one shape to each entry, with a fresh reader each time so that keys seen in one
    // entry do not excuse another. An empty list passes.
    void objects(const char* key, const std::function<void(Keys&)>& shape, Presence presence = required) {
        if (!take(key, presence))
            return;
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isArray()) {
            problem(key, "a list");
            return;
        }
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // The entry's index goes into the location, so the third turn of an upload is "the
            // body.turns[2]".
            const QString where = QStringLiteral("%1.%2[%3]").arg(m_where, QLatin1String(key)).arg(i);
            if (!array.at(i).isObject()) {
                m_problems << QStringLiteral("%1 is not an object").arg(where);
                // A wrong entry is reported and skipped, and the entries after it are still
                // checked.
                continue;
            }
            Keys inner(array.at(i).toObject(), where, m_problems);
            shape(inner);
            inner.done();
        }
    }
    // Lets a shape branch on a value without marking its key as known, so the shape must also name
    // the key through one of the checks. A missing key gives an undefined value, whose toString()
    // is empty.
    QJsonValue value(const char* key) const { return m_object.value(QLatin1String(key)); }

    // Call it once the shape has named all its keys, because it compares the object with what
    // take() has collected up to then.
    void done() {
        for (const QString& key : m_object.keys()) {
            if (!m_known.contains(key))
                m_problems
                    << QStringLiteral("%1 has a key the service does not take: \"%2\"").arg(m_where, key);
        }
    }

private:
    // Marks the key as known; whether it is there to be checked.
    bool take(const char* key, Presence presence) {
        const QString name = QLatin1String(key);
        m_known.insert(name);
        if (m_object.contains(name))
            return true;
        // False is returned for a missing key either way, which spares the caller a second message
        // about the kind of a value that is not there.
        if (presence == required)
            m_problems << QStringLiteral("%1 lacks \"%2\"").arg(m_where, name);
        return false;
    }
    // The kind is worded to follow "is not" in the message, so a new check should pass a phrase
    // such as "a whole number".
    void check(const char* key, Presence presence, const char* kind,
               const std::function<bool(const QJsonValue&)>& ok) {
        if (take(key, presence) && !ok(m_object.value(QLatin1String(key))))
            problem(key, kind);
    }
    void problem(const char* key, const char* kind) {
        m_problems
            << QStringLiteral("%1: \"%2\" is not %3").arg(m_where, QLatin1String(key), QLatin1String(kind));
    }

    QJsonObject m_object;
    QString m_where;
    QStringList& m_problems;
    // Filled by take() and read by done(). It also holds keys that were asked for but absent,
    // which does no harm as done() walks the object's own keys.
    QSet<QString> m_known;
};

using Shape = std::function<void(Keys&)>;

// The service form of a session setup.
void setupPayload(Keys& setup) {
    // The upload, the answer request and the warm-up request share this shape, so a key added here
    // is accepted, or demanded, in all three.
    setup.oneOf("kind", {QStringLiteral("live"), QStringLiteral("mock")});
    setup.text("structure");
    setup.text("length");
    setup.text("english");
    setup.text("extraContext");
    setup.lowerId("roleId", Keys::optional);
    setup.lowerId("resumeId", Keys::optional);
    setup.text("provider", Keys::optional);
    // A setup without a model has to leave the key out; an empty text is reported here, while
    // choices() accepts one.
    setup.nonEmptyText("model", Keys::optional);
    // Only a mock interview has questions; in a live setup done() reports them.
    if (setup.value("kind").toString() == QLatin1String("mock")) {
        setup.text("questionSource");
        setup.texts("questions");
    }
}

// Both keys must be there, but either text may be empty. It serves the "used" list of an answer
// request and the "items" of a debrief.
void questionAndAnswer(Keys& pair) {
    pair.text("question");
    pair.text("answer");
}

// Both lists are required even when nothing was said or answered; they are then sent empty. The
// setup and the feedback may be left out altogether.
void sessionUpload(Keys& body) {
    body.lowerId("id");
    body.dateTime("startedAt");
    body.dateTime("endedAt");
    body.objects("turns", [](Keys& turn) {
        turn.oneOf("speaker", {QStringLiteral("Panel"), QStringLiteral("You")});
        turn.text("text");
        turn.dateTime("at");
    });
    body.objects("answers", [](Keys& answer) {
        answer.text("question");
        answer.text("text");
        answer.dateTime("at");
        // The remaining keys of an answer are optional one by one, so an answer may carry "waitMs"
        // without "firstWordMs". A measured time must be rounded first: 850 passes and 850.5 does
        // not.
        answer.dateTime("askedAt", Keys::optional);
        answer.text("trigger", Keys::optional);
        answer.integer("firstWordMs", Keys::optional);
        answer.integer("waitMs", Keys::optional);
    });
    body.text("title");
    body.object("setup", setupPayload, Keys::optional);
    body.anyObject("feedback", Keys::optional);
}

// A history entry has no "at", so a turn copied unchanged from an upload would be reported for its
// extra key. The setup is required here, unlike in the upload.
void answerRequest(Keys& body) {
    body.text("question");
    body.objects("history", [](Keys& entry) {
        entry.oneOf("speaker", {QStringLiteral("Panel"), QStringLiteral("You")});
        entry.text("text");
    });
    body.object("setup", setupPayload);
    body.objects("used", questionAndAnswer);
    body.boolean("different");
    body.boolean("followUp");
}

// The setup's choices as the debrief and the question requests send them: a model even
// when it is empty, unlike the setup's service form.
void choices(Keys& body) {
    // Takes the caller's own reader and does not call done(), so these keys join those the calling
    // shape names and are settled in the same final check.
    body.lowerId("resumeId", Keys::optional);
    body.text("provider", Keys::optional);
    body.text("model", Keys::optional);
}

void debriefRequest(Keys& body) {
    body.objects("items", questionAndAnswer);
    body.text("english");
    body.oneOf("kind", {QStringLiteral("live"), QStringLiteral("mock")});
    // A debrief may go without a role, whereas questionsRequest() demands one.
    body.lowerId("roleId", Keys::optional);
    choices(body);
}

void questionsRequest(Keys& body) {
    body.lowerId("roleId");
    body.integer("count");
    body.text("english");
    choices(body);
}

// One shape for the start of a live session and of a mock one; the path alone tells them apart.
void registration(Keys& body) {
    body.lowerId("sessionId");
    body.lowerId("roleId", Keys::optional);
}

// It names "provider" by itself and does not use choices(), so a "model" or a "resumeId" in this
// body is reported as unknown.
void followUpRequest(Keys& body) {
    body.text("question");
    body.text("answer");
    body.text("english", Keys::optional);
    body.lowerId("roleId", Keys::optional);
    body.text("provider", Keys::optional);
}

// The rating may be any whole number, as no range is checked here. The reason is required but may
// be empty.
void rating(Keys& body) {
    body.lowerId("id");
    body.text("question");
    body.text("answer");
    body.integer("rating");
    body.text("reason");
    body.lowerId("roleId", Keys::optional);
}

// What one kind of request carries besides its headers: nothing, or a JSON object of a
// shape. Absent for paths the contract does not know.
struct Expected {
    std::optional<Shape> body; // no value: no body at all
    // Further checks of the path, the query or the headers.
    std::function<void(const FakeRequest&, QStringList&)> extra;
};

// "/api/roles/<id>" and the like: the id must be lower-case id text.
void lowerIdInPath(const QString& id, const FakeRequest& request, QStringList& problems) {
    // The route patterns take any text without a slash as the id. An upper-case id therefore still
    // finds its route and is reported here, and does not end up as an unknown path.
    if (!isLowerIdText(id))
        problems << QStringLiteral("the id in %1 is not a lower-case id").arg(request.path);
}

// The whole query is compared as text, so an extra parameter counts as a mismatch too.
void exactQuery(const FakeRequest& request, const QString& query, QStringList& problems) {
    if (request.query != query)
        problems << QStringLiteral("the query is \"%1\", not \"%2\"").arg(request.query, query);
}

// Says that the request is known and must have no body. That differs from a missing Expected,
// which means the request is unknown and gets only the loose checks of checkUnknownBody().
Expected expectNothing() {
    return {std::nullopt, {}};
}

Expected expectBody(Shape shape) {
    return {std::move(shape), {}};
}

// The requests of the Kestrova service the program makes, by method and path.
std::optional<Expected> serviceRequest(const FakeRequest& request) {
    const QByteArray& method = request.method;
    const QString& path = request.path;
    // Group 1 is the collection and group 2 the id. Since the id may hold no slash and the pattern
    // ends there, "/api/roles/<id>/plan" does not match and is left to roleTail.
    static const QRegularExpression item(
        QStringLiteral("^/api/(resumes|roles|sessions|answer-feedback)/([^/]+)$"));
    static const QRegularExpression roleTail(QStringLiteral("^/api/roles/([^/]+)/(plan|workspace)$"));

    if (method == "POST" && path == QLatin1String("/api/account/terms"))
        return expectNothing();
    if (method == "GET" && (path == QLatin1String("/api/resumes") || path == QLatin1String("/api/roles") ||
                            path == QLatin1String("/api/profile")))
        return expectNothing();
    if ((method == "POST" && path == QLatin1String("/api/resumes")))
        return expectBody([](Keys& body) {
            body.text("name");
            body.text("content");
        });
    if ((method == "POST" && path == QLatin1String("/api/roles")))
        return expectBody([](Keys& body) {
            body.text("company");
            body.text("title");
            body.text("description");
        });
    if (const auto match = item.match(path); match.hasMatch()) {
        const QString collection = match.captured(1);
        const QString id = match.captured(2);
        // The id is captured by value because the check runs from checkExpected(), after this
        // function has returned.
        const auto checkId = [id](const FakeRequest& r, QStringList& problems) {
            lowerIdInPath(id, r, problems);
        };
        // DELETE is known for all four collections, PUT only for resumes and roles. Other
        // combinations, such as a GET of one session, leave through the nullopt below and are
        // treated as unknown.
        if (method == "DELETE")
            return Expected{std::nullopt, checkId};
        if (method == "PUT" && collection == QLatin1String("resumes"))
            return Expected{Shape([](Keys& body) {
                                body.text("name");
                                body.text("content");
                            }),
                            checkId};
        if (method == "PUT" && collection == QLatin1String("roles"))
            return Expected{Shape([](Keys& body) {
                                body.text("company");
                                body.text("title");
                                body.text("description");
                            }),
                            checkId};
        return std::nullopt;
    }
    if (const auto match = roleTail.match(path); match.hasMatch()) {
        const QString id = match.captured(1);
        const auto checkId = [id](const FakeRequest& r, QStringList& problems) {
            lowerIdInPath(id, r, problems);
        };
        // "skip" must be sent even when there is nothing to skip, as an empty list.
        if (method == "POST" && match.captured(2) == QLatin1String("plan"))
            return Expected{Shape([](Keys& body) {
                                body.integer("size");
                                body.texts("skip");
                            }),
                            checkId};
        if (method == "GET" && match.captured(2) == QLatin1String("workspace"))
            return Expected{std::nullopt, checkId};
        return std::nullopt;
    }
    if (method == "POST" && path == QLatin1String("/api/questions"))
        return expectBody(questionsRequest);
    if (method == "POST" && path == QLatin1String("/api/sessions"))
        return expectBody(sessionUpload);
    // Upload and listing share the path and differ by method. The listing must ask for the ids
    // alone, so a request without the query is reported.
    if (method == "GET" && path == QLatin1String("/api/sessions"))
        return Expected{std::nullopt, [](const FakeRequest& r, QStringList& problems) {
                            exactQuery(r, QStringLiteral("fields=id"), problems);
                        }};
    if (method == "POST" && path == QLatin1String("/api/feedback"))
        return Expected{Shape(debriefRequest), [](const FakeRequest& r, QStringList& problems) {
                            // The debriefed session's own id, whether or not one runs.
                            if (!r.hasHeader("X-Session-Id"))
                                problems << QStringLiteral("a debrief request lacks \"X-Session-Id\"");
                        }};
    if (method == "POST" && path == QLatin1String("/api/answer"))
        return expectBody(answerRequest);
    // The warm-up sends the same setup as an answer request but nothing else; a question in it
    // would be an unknown key.
    if (method == "POST" && path == QLatin1String("/api/answer/warm"))
        return expectBody([](Keys& body) { body.object("setup", setupPayload); });
    if (method == "POST" &&
        (path == QLatin1String("/api/live/start") || path == QLatin1String("/api/mocks/start")))
        return expectBody(registration);
    if (method == "POST" && path == QLatin1String("/api/follow-up"))
        return expectBody(followUpRequest);
    if (method == "POST" && path == QLatin1String("/api/speech"))
        return expectBody([](Keys& body) {
            body.text("text");
            body.text("english");
        });
    if (method == "POST" && path == QLatin1String("/api/answer-feedback"))
        return expectBody(rating);
    return std::nullopt;
}

// The posts to the auth service, and the sign-out.
std::optional<Expected> authRequest(const FakeRequest& request) {
    // Each auth route below is a POST, so another method makes the request unknown whatever its
    // path.
    if (request.method != "POST")
        return std::nullopt;
    const QString& path = request.path;
    if (path == QLatin1String("/auth/v1/otp"))
        return expectBody([](Keys& body) {
            body.text("email");
            body.boolean("create_user");
        });
    if (path == QLatin1String("/auth/v1/verify"))
        return expectBody([](Keys& body) {
            body.oneOf("type", {QStringLiteral("email")});
            body.text("email");
            body.text("token");
        });
    // The grant type belongs in the query. Sent in the body, it would be reported twice: as a
    // wrong query and as a key that is not taken.
    if (path == QLatin1String("/auth/v1/token"))
        return Expected{Shape([](Keys& body) { body.text("refresh_token"); }),
                        [](const FakeRequest& r, QStringList& problems) {
                            exactQuery(r, QStringLiteral("grant_type=refresh_token"), problems);
                        }};
    // The sign-out names its scope in the query and has no body, so it must not carry a
    // Content-Type either.
    if (path == QLatin1String("/auth/v1/logout"))
        return Expected{std::nullopt, [](const FakeRequest& r, QStringList& problems) {
                            exactQuery(r, QStringLiteral("scope=local"), problems);
                        }};
    return std::nullopt;
}

// "Bearer " is 7 characters long, so a size above 7 means at least one character of token follows.
// Two Authorization headers fail even when both are well formed.
bool hasBearerToken(const FakeRequest& request) {
    const QList<QByteArray> values = request.headerValues("Authorization");
    return values.size() == 1 && values.first().startsWith("Bearer ") && values.first().size() > 7;
}

// A body exactly when the request has one to send, then with its Content-Type.
void checkBody(const FakeRequest& request, const std::optional<Shape>& shape, QStringList& problems) {
    const QByteArray contentType = request.header("Content-Type");
    if (!shape) {
        // The two checks are independent, so a Content-Type left on an empty body is caught as
        // well.
        if (!request.body.isEmpty())
            problems << QStringLiteral("a request without a body carries one");
        if (request.hasHeader("Content-Type"))
            problems << QStringLiteral("a request without a body carries \"Content-Type: %1\"")
                            .arg(QString::fromUtf8(contentType));
        return;
    }
    // The header is compared whole, so "application/json; charset=utf-8" is reported. The body is
    // still parsed afterwards, as its keys can be judged without the header.
    if (contentType != "application/json")
        problems << QStringLiteral("the body's Content-Type is \"%1\", not \"application/json\"")
                        .arg(QString::fromUtf8(contentType));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // An empty body ends here too, because it does not parse, and so does a list at the top level.
    // Without an object there are no keys to check.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problems << QStringLiteral("the body is not a JSON object");
        return;
    }
    // The name given here starts the location of each message about the body's keys, nested ones
    // included.
    Keys body(document.object(), QStringLiteral("the body"), problems);
    (*shape)(body);
    body.done();
}

// A body the contract has no shape for: when there is one, it is JSON and says so.
void checkUnknownBody(const FakeRequest& request, QStringList& problems) {
    if (request.body.isEmpty()) {
        if (request.hasHeader("Content-Type"))
            problems << QStringLiteral("a request without a body carries a Content-Type");
        return;
    }
    if (request.header("Content-Type") != "application/json")
        problems << QStringLiteral("a JSON body without \"Content-Type: application/json\"");
    // fromJson() gives a null document when parsing fails. A list at the top level is accepted
    // here, unlike in checkBody().
    if (QJsonDocument::fromJson(request.body).isNull())
        problems << QStringLiteral("the body is not JSON");
}

void checkExpected(const FakeRequest& request, const std::optional<Expected>& expected,
                   QStringList& problems) {
    if (!expected) {
        checkUnknownBody(request, problems);
        return;
    }
    checkBody(request, expected->body, problems);
    // Runs even when the body was wrong. The function is empty for requests built by
    // expectNothing() or expectBody(), and calling an empty std::function would throw.
    if (expected->extra)
        expected->extra(request, problems);
}

} // namespace

namespace ServiceContract {

QStringList problems(const FakeRequest& request) {
    QStringList problems;
    const QString& path = request.path;

    // Asked before any sign-in, with nothing of the user's.
    if (path == QLatin1String("/api/config")) {
        // This branch has to come before the one for "/api/", which the path also starts with and
        // which would demand a bearer token.
        for (const char* header :
             {"Authorization", "apikey", "X-App-Version", "X-Session-Id", "Content-Type"})
            if (request.hasHeader(header))
                problems
                    << QStringLiteral("the configuration request carries \"%1\"").arg(QLatin1String(header));
        if (!request.body.isEmpty())
            problems << QStringLiteral("the configuration request carries a body");
    } else if (path.startsWith(QLatin1String("/api/"))) {
        if (!hasBearerToken(request))
            problems << QStringLiteral("no single \"Authorization: Bearer <token>\"");
        if (request.header("X-App-Version").isEmpty())
            problems << QStringLiteral("no \"X-App-Version\"");
        if (request.hasHeader("apikey"))
            problems << QStringLiteral("the auth service's \"apikey\" goes to the service");
        // The header may be absent here; only the debrief's extra check demands it. When it is
        // there, its form is checked for each request in this branch.
        if (request.hasHeader("X-Session-Id") &&
            !isLowerIdText(QString::fromUtf8(request.header("X-Session-Id"))))
            problems << QStringLiteral("\"X-Session-Id\" is not a lower-case id");
        checkExpected(request, serviceRequest(request), problems);
    } else if (path.startsWith(QLatin1String("/auth/"))) {
        if (request.header("apikey").isEmpty())
            problems << QStringLiteral("no \"apikey\"");
        for (const char* header : {"X-App-Version", "X-Session-Id"})
            if (request.hasHeader(header))
                problems << QStringLiteral("the auth service is sent \"%1\"").arg(QLatin1String(header));
        // The sign-out is the one auth request that acts for a signed-in user by bearer token, so
        // it must have the header that the others must not.
        const bool signOut = path == QLatin1String("/auth/v1/logout");
        if (signOut && !hasBearerToken(request))
            problems << QStringLiteral("the sign-out carries no bearer token");
        if (!signOut && request.hasHeader("Authorization"))
            problems << QStringLiteral("an auth-service post carries \"Authorization\"");
        checkExpected(request, authRequest(request), problems);
    }

    // The method and path are added once at the end, giving texts like: POST /api/roles: the body
    // lacks "title". All three values go into one arg() call, so a percent sign in the path or the
    // message is not taken for a place marker.
    for (QString& problem : problems)
        problem = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(request.method), path, problem);
    return problems;
}

} // namespace ServiceContract

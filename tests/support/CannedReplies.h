#pragma once

#include "FakeReply.h"
#include "FakeRequest.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CannedLibrary;
class CannedRatings;
class FakeService;

// The fake service's own behaviour, shared by the tests and the standalone program. Each
// area of the service has one function that registers its routes; install() calls them
// all. To add an area, write its function here and call it from install().
namespace CannedReplies {

// Everything below, on a new fake service.
void install(FakeService& service);

// GET "/api/config": where the auth service is (the fake itself) and its public key.
void config(FakeService& service);
// "/auth/v1/otp", "/auth/v1/verify", "/auth/v1/token", "/auth/v1/logout".
void auth(FakeService& service);
// "/api/account/terms".
void account(FakeService& service);
// "/api/resumes", "/api/roles" (list, create, change, delete), "/api/profile",
// "/api/roles/<id>/plan", "/api/roles/<id>/workspace" and "/api/questions", over an in-memory library per
// account. A new account finds a starter library (one resume, an open and an archived role) unless
// starterLibrary is false. Registering again replaces the library; the returned one is live.
std::shared_ptr<CannedLibrary> library(FakeService& service, bool starterLibrary = true);
// POST "/api/sessions": keeps each upload, per account and id; GET "/api/sessions?fields=id"
// lists the account's ids in lower case; DELETE "/api/sessions/<id>" forgets one (404 when
// unknown).
void sessions(FakeService& service);
// POST "/api/feedback": a debrief that rates every question it is sent, by how much was said.
void feedback(FakeService& service);
// POST "/api/answer": a canned answer streamed a word at a time, wordDelayMs apart.
void answers(FakeService& service, int wordDelayMs = 40);
// POST "/api/speech" (body "text" and "english"): toneWav() as "audio/wav"; 400 without a
// text or a language.
void speech(FakeService& service);
// A mono 16-bit WAV file of a sine tone, made in memory.
QByteArray toneWav(double seconds = 0.3, double hz = 440.0, int sampleRate = 16000);
// POST "/api/live/start" and "/api/mocks/start" (body "sessionId" and optional "roleId";
// 400 without a session id), "/api/answer/warm" (body "setup") and "/api/follow-up":
// cannedFollowUp() for an answer of 15 words or more, else {"followUp": null}.
void runningSessions(FakeService& service);
QString cannedFollowUp();
// POST "/api/answer-feedback" (a rating of a suggested answer, kept per account and id) and
// DELETE "/api/answer-feedback/<id>" (withdraws it; 404 when there is none). Registering
// again starts with no ratings; the returned store is live.
std::shared_ptr<CannedRatings> answerFeedback(FakeService& service);

// A handler of a canned "/api/*" route: the request and the e-mail of its valid token.
using ApiHandler = std::function<FakeReply(const FakeRequest& request, const QString& email)>;
// Registers a canned service route behind the bearer check: without "Authorization:
// Bearer <valid access token>" it answers 401 {"error":"Unauthorized"}.
void api(FakeService& service, const QByteArray& method, const QString& path, ApiHandler handler);
// The bearer check on its own: the e-mail of the request's valid access token, or empty.
std::optional<QString> signedInEmail(const FakeService& service, const FakeRequest& request);

// Registers a canned auth-service route behind the "apikey" check: without the fake's
// public key it answers 401 {"msg":"Invalid API key"}.
void authRoute(FakeService& service, const QByteArray& method, const QString& path,
               std::function<FakeReply(const FakeRequest& request)> handler);

} // namespace CannedReplies

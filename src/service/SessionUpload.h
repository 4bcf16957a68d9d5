#pragma once

#include "model/SavedSession.h"

#include <QJsonObject>

// The service's own shape of a finished session, as "api/sessions" receives it: ids in
// lower case, date-times in whole seconds UTC, a title, the setup in its short service form,
// and never the owner's e-mail (the bearer token says whose session it is).
QJsonObject sessionUploadBody(const SavedSession& session);
// One suggested answer: "question", "text" and "at", plus "askedAt", "trigger",
// "firstWordMs" and "waitMs" when the answer has them.
QJsonObject answerDictionary(const SavedSession::Answer& answer);

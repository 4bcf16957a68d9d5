#pragma once

#include "FakeRequest.h"

#include <QStringList>

// What the Kestrova service and its auth service take, request by request: the headers
// each kind of request carries (the bearer token, "apikey", "X-App-Version", a lower-case
// "X-Session-Id", "Content-Type" exactly when there is a body) and, for every path the
// program uses, the exact keys of its body with the kind of each value (lower-case ids,
// whole seconds in UTC, integers where the service counts). The fake service measures every
// request against it, so a request that drifts fails the test that sent it.
namespace ServiceContract {
// Everything about the request the service would not take; empty when it is fine. Paths the
// contract does not know (the update feed, a test's own) are not looked at.
QStringList problems(const FakeRequest& request);
} // namespace ServiceContract

#pragma once

#include "platform/NetworkError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace Network {
// The process-wide HTTP client, on the main thread.
QNetworkAccessManager& manager();

// Bearer tokens, codes and keys travel only over HTTPS, or over plain HTTP to this machine.
bool isLoopback(const QUrl& url);
bool isSecureOrLoopback(const QUrl& url);
// scheme://host:port, the unit that tokens and redirects are bound to.
QString origin(const QUrl& url);

// Errors that Qt derives from an HTTP status are not transport failures: the status rules
// decide those.
bool isTransportFailure(QNetworkReply::NetworkError code);
// The reply's HTTP status; 0 when it has none (no reply from the server).
int httpStatus(const QNetworkReply& reply);
// "The request timed out.": a request that outlived its time limit. The one place that
// names a time-out, for every request.
NetworkError timeoutError();
// The failure of a reply that nothing of ours aborted, so a cancelled one ran out of its
// time limit: timeoutError().
NetworkError transportError(const QNetworkReply& reply);

} // namespace Network

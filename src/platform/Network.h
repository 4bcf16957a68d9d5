#pragma once

#include <QNetworkAccessManager>
#include <QUrl>

namespace Network {
// The process-wide HTTP client, on the main thread.
QNetworkAccessManager& manager();

// Bearer tokens, codes and keys travel only over HTTPS, or over plain HTTP to this machine.
bool isLoopback(const QUrl& url);
bool isSecureOrLoopback(const QUrl& url);
// scheme://host:port, the unit that tokens and redirects are bound to.
QString origin(const QUrl& url);
} // namespace Network

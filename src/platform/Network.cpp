/*
 * Holds the network access manager the program shares, along with helpers that judge URLs and sort
 * failed replies. The URL checks look only at the text of the URL and never resolve a name. The
 * reply helpers separate a request that failed on its way from one the server answered with an
 * error status.
 */
#include "platform/Network.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace Network {

QNetworkAccessManager& manager() {
    // Built once, on first use, and never deleted. The first caller may be on another thread, so
    // the manager is moved to the application's thread, where it has to be used.
    static QNetworkAccessManager* nam = [] {
        auto* m = new QNetworkAccessManager;
        if (auto* app = QCoreApplication::instance())
            m->moveToThread(app->thread());
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return m;
    }();
    return *nam;
}

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isSecureOrLoopback(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopback(url);
}

QString origin(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    int port = url.port();
    if (port < 0)
        port = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') + QString::number(port);
}

bool isTransportFailure(QNetworkReply::NetworkError code) {
    if (code == QNetworkReply::NoError)
        return false;
    const int value = int(code);
    // Qt's codes for HTTP error statuses: ContentNotFoundError (203) is an answer from the server,
    // ConnectionRefusedError (1) a transport failure. ProtocolInvalidOperationError stands outside
    // both ranges but is what Qt reports for status 400.
    const bool fromStatus = (value >= 201 && value <= 299) || (value >= 401 && value <= 499) ||
                            code == QNetworkReply::ProtocolInvalidOperationError;
    return !fromStatus;
}

int httpStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

NetworkError timeoutError() {
    return NetworkError(QNetworkReply::TimeoutError, QStringLiteral("The request timed out."), true);
}

NetworkError transportError(const QNetworkReply& reply) {
    const QNetworkReply::NetworkError code = reply.error();
    // Qt ends a transfer that outlived its time limit by aborting it, and then says
    // "Operation canceled", which reads as if the user had called it off.
    if (code == QNetworkReply::OperationCanceledError || code == QNetworkReply::TimeoutError)
        return timeoutError();
    return NetworkError(code, reply.errorString());
}

} // namespace Network

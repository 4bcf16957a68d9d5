#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// One request as the fake service received it.
struct FakeRequest {
    QByteArray method;                            // "GET", "POST", ...
    QString path;                                 // decoded path without query, e.g. "/api/sessions"
    QString query;                                // raw query as sent, without "?", e.g. "fields=id"
    QList<QPair<QByteArray, QByteArray>> headers; // as sent, in order
    QByteArray body;                              // de-chunked when it came chunked
    int connection = 0;                           // serial number of the TCP connection it came on

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray& name) const;
    // Every value of that name, in order.
    QList<QByteArray> headerValues(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body parsed as a JSON object; empty when it is not one.
    QJsonObject json() const;
    // A decoded query item; empty when absent.
    QString queryValue(const QString& name) const;
    // The token of "Authorization: Bearer <token>"; empty without one.
    QString bearerToken() const;
};

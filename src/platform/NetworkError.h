#pragma once

#include "model/Error.h"

#include <QNetworkReply>
#include <QString>

// A transport failure (no connection, time-out, cancellation): the network layer's own text.
class NetworkError : public Error {
public:
    NetworkError(QNetworkReply::NetworkError code, QString text, bool timedOut = false)
        : m_code(code)
        , m_text(std::move(text))
        , m_timedOut(timedOut) {}
    QString description() const override { return m_text; }
    QNetworkReply::NetworkError code() const { return m_code; }
    bool timedOut() const { return m_timedOut; }

private:
    QNetworkReply::NetworkError m_code;
    QString m_text;
    bool m_timedOut;
};

/*
 * Lookups over a received request. Header searches walk the list in the order sent and ignore case
 * in names, while the JSON, query and token helpers parse their source again on each call and keep
 * nothing.
 */
#include "FakeRequest.h"

#include <QJsonDocument>
#include <QUrlQuery>

QByteArray FakeRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent header and one sent with an empty value look alike here; hasHeader() tells them
    // apart.
    return {};
}

QList<QByteArray> FakeRequest::headerValues(const QByteArray& name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values << value;
    }
    return values;
}

bool FakeRequest::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QJsonObject FakeRequest::json() const {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Malformed JSON and a top-level array both end up as an empty object.
    return document.isObject() ? document.object() : QJsonObject();
}

QString FakeRequest::queryValue(const QString& name) const {
    // Percent escapes are decoded, so a%26b becomes a&b, but a plus sign stays a plus.
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

QString FakeRequest::bearerToken() const {
    const QByteArray value = header("Authorization");
    static const QByteArray prefix = "Bearer ";
    // The scheme matches in any case: "bearer abc" gives "abc". A value no longer than the
    // seven-byte prefix has no token.
    if (value.size() <= prefix.size() || value.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return {};
    return QString::fromUtf8(value.mid(prefix.size()));
}

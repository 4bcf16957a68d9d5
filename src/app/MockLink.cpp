/*
 * Reads application links from the raw text by cutting it at its separators: the fragment goes
 * first, then the query is split from the host and path, and one query item is decoded and read as
 * a UUID. The scheme test and the shortening for the log are looser and also take text that the
 * strict reading refuses.
 */
#include "app/MockLink.h"

#include "model/ValueText.h"

#include <QUrl>

namespace {
const QString prefix = QStringLiteral("kestrova://");

// The value of the first item named exactly name; absent when there is no such item or it
// has no "=".
std::optional<QString> firstItem(const QString& query, const QString& name) {
    const QStringList items = query.split(QLatin1Char('&'));
    for (const QString& item : items) {
        // The first "=" splits the item, so "role=a=b" gives the value "a=b".
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString itemName =
            QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (itemName != name)
            continue;
        // The first match decides even without a value: "role&role=x" gives none.
        if (equals < 0)
            return std::nullopt;
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}
} // namespace

namespace MockLink {

std::optional<QUuid> role(const QString& text) {
    if (!text.startsWith(prefix, Qt::CaseSensitive))
        return std::nullopt;
    QString rest = text.mid(prefix.size());
    // Cut before the query is looked for, so a "?" behind the "#" starts no query.
    const qsizetype fragment = rest.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        rest.truncate(fragment);
    const qsizetype queryStart = rest.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return std::nullopt;
    const QString beforeQuery = rest.left(queryStart);
    const QString query = rest.mid(queryStart + 1);
    const qsizetype pathStart = beforeQuery.indexOf(QLatin1Char('/'));
    // A port or user stays part of the host, so "mock:80" fails the comparison below.
    const QString host = pathStart < 0 ? beforeQuery : beforeQuery.left(pathStart);
    if (host != QLatin1String("mock") || query.isEmpty())
        return std::nullopt;
    const std::optional<QString> value = firstItem(query, QStringLiteral("role"));
    if (!value)
        return std::nullopt;
    return uuidFromText(*value);
}

bool looksLikeLink(const QString& text) {
    return text.startsWith(QStringLiteral("kestrova:"), Qt::CaseInsensitive);
}

QString withoutQuery(const QString& text) {
    qsizetype end = text.size();
    for (QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = text.indexOf(stop);
        if (at >= 0)
            end = std::min(end, at);
    }
    // Ends at the earlier of "?" and "#", and after 200 characters at the latest, which bounds the
    // log entry.
    return text.left(std::min<qsizetype>(end, 200));
}

} // namespace MockLink

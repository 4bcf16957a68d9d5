/*
 * Converts between stored text or JSON numbers and typed values: UUIDs, UTC date-times and 64-bit
 * integers. The readers check the form strictly and return nothing when it does not fit, leaving
 * the choice of default or error to the caller. The writers produce one fixed form, which the
 * matching reader accepts.
 */
#include "model/ValueText.h"

#include <QVariant>
#include <cmath>

namespace {
// Compares code units with ASCII ranges, because QChar's own digit test also accepts digits of
// other scripts.
bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Two ASCII digits at text[at], or -1.
int twoDigits(const QString& text, qsizetype at) {
    // Neither index is checked here; the caller must ensure that at + 1 lies inside the text.
    const char16_t a = text.at(at).unicode();
    const char16_t b = text.at(at + 1).unicode();
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}
} // namespace

std::optional<QUuid> uuidFromText(const QString& text) {
    // Only the bare form of 36 characters passes, in either letter case; braces or missing dashes
    // are refused before QUuid sees the text.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text.at(i) != QLatin1Char('-') : !isHexDigit(text.at(i)))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // The nil UUID is valid text; QUuid reports a parse failure the same way, but the form
    // checked above cannot fail to parse.
    return id;
}

QString uuidUpper(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString uuidLower(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString dateTimeText(const QDateTime& time) {
    const QDateTime utc = time.toUTC();
    // Drop the fraction towards the earlier second, also before 1970.
    const qint64 ms = utc.toMSecsSinceEpoch();
    // The remainder of a negative number is negative in C++, so it is shifted into 0 to 999 first.
    // For -1 ms it becomes 999, giving -1000, the second before 1970; 1500 gives 1000.
    const qint64 wholeMs = ms - ((ms % 1000) + 1000) % 1000;
    const QDateTime whole = QDateTime::fromMSecsSinceEpoch(wholeMs, Qt::UTC);
    return whole.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> dateTimeFromText(const QString& text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z, ±HH:MM or ±HHMM
    if (text.size() < 20)
        return std::nullopt;
    for (qsizetype i : {0, 1, 2, 3})
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    if (text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-') || text.at(10) != QLatin1Char('T') ||
        text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return std::nullopt;
    const int year = text.left(4).toInt();
    const int month = twoDigits(text, 5);
    const int day = twoDigits(text, 8);
    const int hour = twoDigits(text, 11);
    const int minute = twoDigits(text, 14);
    const int second = twoDigits(text, 17);
    if (month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime clock(hour, minute, second);
    // Digits alone are not enough: month 13, 30 February or hour 24 is refused here.
    if (!date.isValid() || !clock.isValid())
        return std::nullopt;

    const QString zone = text.mid(19);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        if (zone.size() != 6 && zone.size() != 5)
            return std::nullopt;
        const QChar sign = zone.at(0);
        if (sign != QLatin1Char('+') && sign != QLatin1Char('-'))
            return std::nullopt;
        const int offsetHours = twoDigits(zone, 1);
        // In +0530 the minutes start at index 3; in +05:30 the colon moves them to 4.
        qsizetype minutesAt = 3;
        if (zone.size() == 6) {
            if (zone.at(3) != QLatin1Char(':'))
                return std::nullopt;
            minutesAt = 4;
        }
        const int offsetMinutes = twoDigits(zone, minutesAt);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (sign == QLatin1Char('-') ? -1 : 1);
    }
    // The clock is local to the offset, so the offset is subtracted: 10:00:00+02:00 has 7200
    // seconds and becomes 08:00:00 UTC.
    return QDateTime(date, clock, Qt::UTC).addSecs(-offsetSeconds);
}

std::optional<qint64> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    // Integers that fit are kept exactly by the JSON reader; only others arrive as doubles.
    const QVariant variant = value.toVariant();
    // Returning the integer directly avoids a detour through double, which cannot hold every
    // integer above 2^53.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    return wholeNumber(value.toDouble());
}

std::optional<qint64> wholeNumber(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The lower bound is included and the upper excluded, as -2^63 fits qint64 and 2^63 does not.
    // Ruling out NaN, infinities and fractions as well keeps the cast below defined and exact.
    if (!std::isfinite(value) || std::trunc(value) != value || value < -limit || value >= limit)
        return std::nullopt;
    return qint64(value);
}

/*
 * Joins the number, one space and the noun form picked by one shared helper, so plain and
 * locale-formatted counts agree on singular and plural.
 */
#include "model/CountText.h"

namespace {

QString noun(qsizetype count, const QString& singular, const QString& plural) {
    return count == 1 ? singular : plural;
}

} // namespace

QString countText(qsizetype count, const QString& singular, const QString& plural) {
    return QString::number(count) + QLatin1Char(' ') + noun(count, singular, plural);
}

QString countText(qsizetype count, const QString& singular, const QString& plural, const QLocale& locale) {
    return locale.toString(qint64(count)) + QLatin1Char(' ') + noun(count, singular, plural);
}

#include "platform/Log.h"

#include <QDebug>
#include <atomic>
#include <cstdarg>

namespace {
std::atomic<LogSink> g_sink{nullptr};
}

void setLogSink(LogSink sink) {
    g_sink.store(sink);
}

QString loggedText(const QString& text) {
    if (qEnvironmentVariableIntValue(logTextsVariable) == 1)
        return text;
    return QStringLiteral("[%1 characters]").arg(text.size());
}

QString escapedForLog(const QString& text) {
    QString out;
    out.reserve(text.size());
    // By code point: a character outside the Basic Multilingual Plane is two UTF-16 units,
    // and the invisible tag characters (U+E0000 to U+E007F) are such pairs. A surrogate
    // without its other half is no character at all and is written escaped too.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        char32_t point = unit;
        qsizetype units = 1;
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            point = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
            units = 2;
        }
        const QChar::Category category = QChar::category(point);
        if (point == '\\')
            out += QStringLiteral("\\\\");
        else if (point == '\n')
            out += QStringLiteral("\\n");
        else if (point == '\r')
            out += QStringLiteral("\\r");
        else if (point == '\t')
            out += QStringLiteral("\\t");
        else if (category == QChar::Other_Control || category == QChar::Separator_Line ||
                 category == QChar::Separator_Paragraph || category == QChar::Other_Format ||
                 category == QChar::Other_Surrogate)
            out += point > 0xFFFF ? QStringLiteral("\\U%1").arg(uint(point), 8, 16, QLatin1Char('0'))
                                  : QStringLiteral("\\u%1").arg(uint(point), 4, 16, QLatin1Char('0'));
        else
            out += QStringView(text).mid(i, units);
        i += units - 1;
    }
    return out;
}

void klog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Whatever outside text a line carries (a link, a file name) stays on that one line.
    const QString line = QStringLiteral("[Kestrova] ") + escapedForLog(QString::vasprintf(format, args));
    va_end(args);
    qInfo().noquote() << line;
    if (LogSink sink = g_sink.load())
        sink(line);
}

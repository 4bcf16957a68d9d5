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
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QStringLiteral("\\\\");
        else if (u == '\n')
            out += QStringLiteral("\\n");
        else if (u == '\r')
            out += QStringLiteral("\\r");
        else if (u == '\t')
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
                 c.category() == QChar::Separator_Paragraph || c.category() == QChar::Other_Format)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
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

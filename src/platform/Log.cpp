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

void klog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const QString line = QStringLiteral("[Kestrova] ") + QString::vasprintf(format, args);
    va_end(args);
    qInfo().noquote() << line;
    if (LogSink sink = g_sink.load())
        sink(line);
}

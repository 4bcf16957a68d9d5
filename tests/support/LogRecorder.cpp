#include "LogRecorder.h"

#include "platform/Log.h"

namespace {
QStringList g_lines;
void keep(const QString& line) {
    g_lines << line;
}
} // namespace

LogRecorder::LogRecorder() {
    g_lines.clear();
    setLogSink(&keep);
}

LogRecorder::~LogRecorder() {
    setLogSink(nullptr);
    g_lines.clear();
}

QStringList LogRecorder::lines() const {
    return g_lines;
}

QStringList LogRecorder::matching(const QString& text) const {
    return g_lines.filter(text);
}

void LogRecorder::clear() {
    g_lines.clear();
}

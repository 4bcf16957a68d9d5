/*
 * The log sink is a plain function that has no recorder to refer to, so the lines live in one
 * global list behind a mutex, which the constructor and destructor empty.
 */
#include "LogRecorder.h"

#include "platform/Log.h"

#include <QMutex>
#include <utility>

namespace {
QMutex g_mutex;
QStringList g_lines;
void keep(const QString& line) {
    QMutexLocker lock(&g_mutex);
    g_lines << line;
}
} // namespace

LogRecorder::LogRecorder() {
    clear();
    setLogSink(&keep);
}

LogRecorder::~LogRecorder() {
    // Detached before the clear: the other way round, a line logged in between would stay in the
    // list.
    setLogSink(nullptr);
    clear();
}

QStringList LogRecorder::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

QStringList LogRecorder::matching(const QString& text) const {
    return lines().filter(text);
}

bool LogRecorder::contains(const QString& text) const {
    return !matching(text).isEmpty();
}

QStringList LogRecorder::startingWith(const QString& text) const {
    const QString start = QStringLiteral("[Kestrova] ") + text;
    QStringList found;
    for (const QString& line : lines())
        if (line.startsWith(start))
            found << line;
    return found;
}

QStringList LogRecorder::take() {
    QMutexLocker lock(&g_mutex);
    // One lock covers both reading and emptying, so no line can slip in between and be lost.
    return std::exchange(g_lines, {});
}

void LogRecorder::clear() {
    QMutexLocker lock(&g_mutex);
    g_lines.clear();
}

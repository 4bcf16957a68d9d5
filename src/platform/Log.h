#pragma once

#include <QString>

// One diagnostic line per call, prefixed "[Kestrova] ", printf-style.
// Never pass tokens, codes, refresh tokens or keys to it. Control characters in the line (a
// newline in a link, an escape sequence) are written escaped, so no outside text can forge
// or hide a line.
void klog(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

// The text with backslashes, control, line-separator and invisible format characters
// escaped (\n, \r, \t, \\, \uXXXX), as klog writes it.
QString escapedForLog(const QString& text);

// Lines written by klog are also handed to this sink when one is set (tests read them).
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

#pragma once

#include <QString>

// One diagnostic line per call, prefixed "[Kestrova] ", printf-style.
// Never pass tokens, codes, refresh tokens or keys to it.
void klog(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

// Lines written by klog are also handed to this sink when one is set (tests read them).
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

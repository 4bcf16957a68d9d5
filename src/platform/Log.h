#pragma once

#include <QString>

// One diagnostic line per call, prefixed "[Kestrova] ", printf-style.
// Never pass tokens, codes, refresh tokens or keys to it, and pass what the user or the
// interviewers said or wrote (transcripts, questions, answers, résumés, job ads, e-mail
// addresses) only through loggedText(): log lines end up in the desktop's journal, which any
// program of the user can read and which outlives the session files. Control characters in
// the line (a newline in a link, an escape sequence) are written escaped, so no outside text
// can forge or hide a line.
void klog(const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(1, 2);

// The text with backslashes, control, line-separator and invisible format characters
// escaped (\n, \r, \t, \\, \uXXXX, and \UXXXXXXXX beyond U+FFFF), as klog writes it. It
// goes by code point, so a character of two UTF-16 units is judged whole.
QString escapedForLog(const QString& text);

// Lines written by klog are also handed to this sink when one is set (tests read them).
using LogSink = void (*)(const QString& line);
void setLogSink(LogSink sink);

// The environment variable that lets a developer see texts in the log: set it to 1.
inline constexpr char logTextsVariable[] = "KESTROVA_LOG_TEXTS";

// What a log line may show of a user's text: the text itself while KESTROVA_LOG_TEXTS is 1,
// otherwise only its length, "[n characters]". The variable is read at every call.
QString loggedText(const QString& text);

#pragma once

#include <QLocale>
#include <QString>

// A count with its noun, as the windows write counts: "1 answer", "2 answers", "0 answers".
// Every count a window shows is written through here, so each takes its singular at exactly
// 1 (and its plural at 0 and at every other count). The noun may carry the words that agree
// with it ("question has" / "questions have", "needs work" / "need work").
QString countText(qsizetype count, const QString& singular, const QString& plural);
// The same with the number in the locale's format, digits grouped: "1,240 words".
QString countText(qsizetype count, const QString& singular, const QString& plural, const QLocale& locale);

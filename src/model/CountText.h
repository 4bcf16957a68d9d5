#pragma once

#include <QString>

// A count with its noun, as the windows write counts: "1 answer", "2 answers", "0 answers".
QString countText(qsizetype count, const QString& singular, const QString& plural);

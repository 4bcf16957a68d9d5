#pragma once

#include <QByteArray>
#include <QStringList>

// A PDF bomb for the tests of reading a resume: a PDF of one small page whose drawing expands
// without end. A form draws the next one ten times, `depth` deep, and the last one draws a
// word: 10^depth words, a few hundred bytes of file, minutes and gigabytes to read.
namespace PdfBomb {
QByteArray bytes(int depth = 12);
// The processes this one has started and not yet let go (a reader's child process).
QStringList childProcesses();
} // namespace PdfBomb

#pragma once

#include "model/SavedSession.h"

#include <QByteArray>

// The strict reader of a session file. The store reads a thousand long files at its start,
// and Qt's JSON reader takes most of that time, so the file is parsed with simdjson, about
// ten times faster. Every file Qt's reader accepts is read: where simdjson refuses the text
// (a lone surrogate escape, an integer beyond 64 bits), Qt reads it and writes it anew for
// simdjson, a lone surrogate becoming replacement characters. Keys given twice count with
// their last value, as with Qt.
namespace SavedSessionReader {
// Throws JsonError when the bytes are not a session file.
SavedSession read(const QByteArray& bytes);
} // namespace SavedSessionReader

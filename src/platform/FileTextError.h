#pragma once

#include "model/Error.h"

// Why the text of a file could not be read: the file could not be opened, a PDF is damaged or
// locked with a password, there is no text in it (a scanned PDF, an empty file), or a text file
// is not UTF-8; a file beyond the limits of a resume; a file that changed while it was read; a
// file that took longer to read than any resume does.
class FileTextError : public Error {
public:
    enum class Kind {
        unreadable,
        damaged,
        locked,
        noText,
        notUtf8,
        tooLarge,
        tooManyPages,
        lineTooLong,
        changed,
        tooSlow
    };

    explicit FileTextError(Kind kind)
        : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;

private:
    Kind m_kind;
};

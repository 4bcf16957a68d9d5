#pragma once

#include <QString>

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// The text of a document the user picks (a resume): a PDF's text through poppler, page after
// page, or any other file read as UTF-8. Trimmed of white space and line breaks at both ends,
// in NFC, with typographic ligatures ("ﬁ", common in PDF text) written out as letters.
//
// Throws FileTextError: a file that cannot be read, a damaged or password-locked PDF, a text
// file that is not UTF-8 (never replacement characters), or nothing but white space.
class FileText {
public:
    // Reads in a worker thread and resumes on the calling thread, which stays free meanwhile.
    // Call it from the main thread.
    static QCoro::Task<QString> read(QString path);
    // The same, on the calling thread (any thread).
    static QString readNow(const QString& path);

    // Whether the path names a PDF, by its extension in any letter case.
    static bool isPdf(const QString& path);
};

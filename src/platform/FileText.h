#pragma once

#include <QString>
#include <atomic>
#include <memory>

class Cancellation;

// moc cannot parse the C++20 library headers behind coroutines.
#ifndef Q_MOC_RUN
#include <QCoroTask>
#endif

// The text of a document the user picks (a resume): a PDF's text through poppler, page after
// page, or any other file read as UTF-8. Trimmed of white space and line breaks at both ends,
// in NFC, with typographic ligatures ("ﬁ", common in PDF text) written out as letters.
//
// Throws FileTextError: a file that cannot be read, a damaged or password-locked PDF, a text
// file that is not UTF-8 (never replacement characters), or nothing but white space; a file
// beyond what any resume needs (see the limits), refused before anyone lays its text out;
// and a file that changed size while it was read.
//
// read() takes a PDF's text in a child process of its own. poppler cannot be interrupted
// inside a page, and one page can be made to take minutes and gigabytes (a small file whose
// drawings expand without end); a child can be stopped whatever it is doing, and takes its
// memory with it. It is stopped when the read is called off, and when the read passes
// timeLimitMs on the injectable clock, which fails with FileTextError::Kind::tooSlow. It has
// at most maximumChildMemoryBytes of memory more than this process when it began.
class FileText {
public:
    // No resume comes near these. A text file larger than maximumBytes is not read; a PDF
    // with more pages, or whose text is longer than maximumBytes characters, is not either.
    static constexpr qint64 maximumBytes = 512 * 1024;
    static constexpr int maximumPages = 50;
    // A line this long would take the editor seconds to lay out.
    static constexpr int maximumLineLength = 10000;
    // A real resume's PDF takes well under a second.
    static constexpr qint64 timeLimitMs = 20000;
    static constexpr qint64 maximumChildMemoryBytes = 1024LL * 1024 * 1024;

    // Set by the reader's owner when it no longer wants the text (its editor closed): the
    // worker stops at the next page.
    using Abandoned = std::shared_ptr<const std::atomic<bool>>;

    // Reads in a worker thread (a PDF in a child process, see above) and resumes on the
    // calling thread, which stays free meanwhile. Called off through the cancellation (when
    // given), it ends at once with Cancellation::error(). Call it from the main thread.
    static QCoro::Task<QString> read(QString path, std::shared_ptr<Cancellation> cancellation = {});
    // The same, on the calling thread (any thread).
    static QString readNow(const QString& path, const Abandoned& abandoned = {});

    // Whether the path names a PDF, by its extension in any letter case.
    static bool isPdf(const QString& path);
};

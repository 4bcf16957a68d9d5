#pragma once

#include "store/SessionFiles.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <stop_token>

// The sessions folder as last read, a summary per session file. Reading it again only reads
// and decodes the files that are new or changed since (by inode, size and change times), so
// that a folder of a thousand long sessions reloads in milliseconds after every save. Files
// that must be decoded are spread over the processor's cores when there are many (the first
// read). Only the summaries stay in memory, never the transcripts.
class SessionFolder {
public:
    explicit SessionFolder(QString path = SessionFiles::folder());

    struct Entry {
        QString path;
        SessionSummary summary;
    };

    QString path() const { return m_path; }

    // Every readable session file directly inside the folder, in the order of file names,
    // as SessionFiles::readFolder gives them; files that cannot be read or decoded are
    // skipped without a word. A missing folder gives nothing. Once `stop` is asked, it gives
    // up between two files; what it returns then is not the folder and is not kept.
    QList<Entry> read(std::stop_token stop = {});

    // Forgets what was read: the next read() reads every file.
    void forget() { m_known.clear(); }

    // At most this many threads decode at once (0: as many as the processor has cores).
    void setMaxThreads(int threads) { m_maxThreads = threads; }

private:
    struct Stamp {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp& other) const = default;
    };
    struct Known {
        Stamp stamp;
        // Nothing: the file did not decode.
        std::optional<SessionSummary> summary;
    };

    static std::optional<Stamp> stampOf(const QString& path);
    void decode(QList<std::pair<QString, Known>>& pending, std::stop_token stop) const;

    QString m_path;
    QHash<QString, Known> m_known;
    int m_maxThreads = 0;
};

/*
 * Lists the session files of a folder, decoding only those whose stamp differs from the last read.
 * read() sorts the files into known and pending ones, decode() fills in the pending ones on
 * several threads, and the results go back into their places in name order. A pass stopped midway
 * leaves the cache in m_known untouched. Nothing locks that cache, so an object must not be used
 * by two threads at once; SessionStore gives its reading thread a copy.
 */
#include "store/SessionFolder.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {
// Below this many files, starting threads costs more than it saves.
constexpr qsizetype kFilesPerThread = 16;
} // namespace

SessionFolder::SessionFolder(QString path)
    : m_path(std::move(path)) {}

std::optional<SessionFolder::Stamp> SessionFolder::stampOf(const QString& path) {
    struct stat st {};
    // stat() follows links, so a link to a regular file counts, with its target's stamp. Pipes and
    // sockets, which the System filter lets through, are dropped here.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    Stamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time catches a rewrite of equal size whose modification time was set back.
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

void SessionFolder::decode(QList<std::pair<QString, Known>>& pending, std::stop_token stop) const {
    // Taken once, before any thread starts, so that the list detaches here and not inside the
    // workers. The atomic counter hands out each index once, so no two threads write the same
    // item.
    std::pair<QString, Known>* items = pending.data();
    const qsizetype count = pending.size();
    std::atomic<qsizetype> next{0};
    auto work = [items, count, &next, &stop] {
        for (qsizetype i = next++; i < count && !stop.stop_requested(); i = next++)
            items[i].second.summary = SessionFiles::readSummary(items[i].first);
    };
    const int cores = m_maxThreads > 0 ? m_maxThreads : std::max(1, QThread::idealThreadCount());
    // With 8 cores, 40 files give 40 / 16 = 2 threads: one helper and the calling thread. Below 32
    // files there is no helper.
    const int threads = int(std::min<qsizetype>(cores, count / kFilesPerThread));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    // The helpers refer to next and stop on this stack frame, so they must end before it does.
    for (std::thread& helper : helpers)
        helper.join();
}

QList<SessionFolder::Entry> SessionFolder::read(std::stop_token stop) {
    QList<Entry> entries;
    const QDir dir(m_path);
    if (!dir.exists()) {
        m_known.clear();
        return entries;
    }
    // The same entries, in the same order, as SessionFiles::readFolder.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);

    // The stamp is taken before the file is read: a change after it shows at the next read.
    QList<std::pair<QString, Known>> listed;
    QList<std::pair<QString, Known>> pending;
    // Row in listed of each pending item: with a and c known and b new, it holds just 1.
    QList<qsizetype> pendingAt;
    for (const QString& name : names) {
        if (stop.stop_requested())
            return entries;
        if (!SessionFiles::isSessionFileName(name))
            continue;
        const QString path = dir.filePath(name);
        const auto stamp = stampOf(path);
        if (!stamp)
            continue;
        const auto known = m_known.constFind(path);
        // A file that failed to decode is known too, so it is not tried again until its stamp
        // changes.
        if (known != m_known.constEnd() && known->stamp == *stamp) {
            listed.append({path, *known});
        } else {
            pendingAt.append(listed.size());
            listed.append({path, Known{*stamp, std::nullopt}});
            pending.append({path, Known{*stamp, std::nullopt}});
        }
    }
    if (!pending.isEmpty())
        decode(pending, stop);
    // A stopped decode leaves summaries empty; kept in m_known, they would mark good files as
    // undecodable.
    if (stop.stop_requested())
        return entries;
    for (qsizetype i = 0; i < pending.size(); ++i)
        listed[pendingAt.at(i)].second.summary = std::move(pending[i].second.summary);

    // Built afresh, so files gone from the folder are forgotten.
    QHash<QString, Known> known;
    known.reserve(listed.size());
    for (const auto& [path, file] : std::as_const(listed)) {
        known.insert(path, file);
        if (file.summary)
            entries.append(Entry{path, *file.summary});
    }
    m_known = std::move(known);
    return entries;
}

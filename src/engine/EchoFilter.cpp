/*
 * Decides whether microphone text merely repeats what the call just said. isEchoOfCall gathers the
 * recent words of the other side and applies the time rules, then leaves the comparison to
 * repeatsWords, which looks up single words for very short texts and neighbouring word pairs for
 * longer ones. No state is kept, so the result depends on the arguments alone.
 */
#include "engine/EchoFilter.h"

#include "model/Words.h"

#include <QSet>

QStringList bigrams(const QStringList& words) {
    QStringList pairs;
    if (words.size() < 2)
        return pairs;
    pairs.reserve(words.size() - 1);
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        pairs.append(words.at(i) + QLatin1Char(' ') + words.at(i + 1));
    return pairs;
}

bool isEchoOfCall(const QString& text, const QList<Segment>& segments, const QDateTime& now) {
    const QStringList words = normalizedWords(text);
    if (words.isEmpty())
        return false;

    const QDateTime windowStart = now.addMSecs(-echoWindowMs);
    const QDateTime recentStart = now.addMSecs(-echoShortTextRecentMs);
    QStringList recentTexts;
    bool changedRecently = false;
    // A segment counts by its last change and with its whole text, so a long one that is still
    // being updated contributes its early words too.
    for (const Segment& segment : segments) {
        if (segment.speaker != Speaker::them || segment.updatedAt < windowStart)
            continue;
        recentTexts.append(segment.text);
        if (segment.updatedAt >= recentStart)
            changedRecently = true;
    }
    const QStringList callWords = normalizedWords(recentTexts.join(QLatin1Char(' ')));
    if (callWords.isEmpty())
        return false;
    if (words.size() <= 2 && !changedRecently)
        return false;
    return repeatsWords(words, callWords);
}

bool repeatsWords(const QStringList& words, const QStringList& heard) {
    if (words.isEmpty() || heard.isEmpty())
        return false;
    if (words.size() <= 2) {
        const QSet<QString> known(heard.cbegin(), heard.cend());
        for (const QString& word : words)
            if (!known.contains(word))
                return false;
        return true;
    }
    const QStringList pairs = bigrams(words);
    const QStringList heardPairList = bigrams(heard);
    const QSet<QString> heardPairs(heardPairList.cbegin(), heardPairList.cend());
    qsizetype matched = 0;
    for (const QString& pair : pairs)
        if (heardPairs.contains(pair))
            ++matched;
    // At least three words get here, so there are at least two pairs and the division is never by
    // zero. Six words give five pairs: three matches make 0.6 and count as a repeat, two make 0.4
    // and do not.
    return double(matched) / double(pairs.size()) >= echoPairShare;
}

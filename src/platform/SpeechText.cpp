/*
 * Tidies recognized text for reading: sentenceFromEngineText() trims and capitalizes, then lets
 * opensAsQuestion() decide on the question mark. The word lists are built once, on first use.
 */
#include "platform/SpeechText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {
const QSet<QString>& interrogatives() {
    static const QSet<QString> words{"what", "why", "how", "when", "where", "who", "whom", "whose", "which"};
    return words;
}
const QSet<QString>& auxiliaries() {
    static const QSet<QString> words{"can", "could", "would", "will", "do",     "does", "did",
                                     "are", "is",    "have",  "has",  "should", "may"};
    return words;
}
} // namespace

bool opensAsQuestion(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    // Splits at white space only, so "what's" stays one word and does not match "what".
    const QStringList words = text.toLower().split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty())
        return false;
    if (interrogatives().contains(words[0]))
        return true;
    // "can you hear me" passes and "can we start" does not; the size test keeps a lone "can" from
    // reading past the list.
    return words.size() >= 2 && auxiliaries().contains(words[0]) && words[1] == QLatin1String("you");
}

QString sentenceFromEngineText(const QString& text) {
    QString sentence = text.trimmed();
    if (sentence.isEmpty())
        return sentence;
    sentence[0] = sentence[0].toUpper();
    if (opensAsQuestion(sentence) && !sentence.endsWith(QLatin1Char('?')))
        sentence += QLatin1Char('?');
    return sentence;
}

#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

// Turns the bytes of a streamed answer, in whatever pieces they arrive, into words: each
// word with the white-space character that ended it, nothing trimmed or lost. A UTF-8
// character split between two pieces is decoded whole; invalid bytes become U+FFFD.
//
// The service may break off an answer with the in-band marker "[[error]]" as a word of its
// own: from there on the text is no answer but the service's error message. Glued to other
// characters the marker is ordinary text.
class AnswerSplitter {
public:
    // How the answer ended: the words still to hand on (the last of them may lack white
    // space), then, when the service reported an error in-band, its message.
    struct End {
        QStringList chunks;
        std::optional<QString> error;
    };

    AnswerSplitter();

    // Decodes the next piece of the reply; returns the words it completes, in order.
    QStringList feed(QByteArrayView bytes);
    // The reply is complete.
    End finish();

    static QString marker() { return QStringLiteral("[[error]]"); }
    static QString cutOffMessage() { return QStringLiteral("The answer was cut off."); }

private:
    void take(const QString& text, QStringList& chunks);
    void takeCharacter(QStringView character, QStringList& chunks);

    QStringDecoder m_decoder;
    // The start of a UTF-8 sequence whose end has not arrived yet.
    QByteArray m_partial;
    // A CR at the end of a piece, held back until the next piece shows whether an LF
    // follows: CR LF is one character and ends one word.
    QString m_held;
    QString m_word;
    std::optional<QString> m_error;
};

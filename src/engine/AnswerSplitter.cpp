#include "engine/AnswerSplitter.h"

#include <QTextBoundaryFinder>

namespace {
// Where the bytes stop being complete UTF-8: the start of a sequence cut off by the end of
// the piece, else the size.
qsizetype completeUpTo(const QByteArray& bytes) {
    const qsizetype size = bytes.size();
    for (qsizetype at = size - 1; at >= 0 && at >= size - 3; --at) {
        const uchar byte = uchar(bytes.at(at));
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the sequence began earlier
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return at + length > size ? at : size;
    }
    return size;
}
} // namespace

AnswerSplitter::AnswerSplitter()
    // The text is handed on exactly, a leading byte-order mark included.
    : m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom) {}

QStringList AnswerSplitter::feed(QByteArrayView bytes) {
    // A character cut in two by the end of a piece waits for the rest here: the decoder
    // loses the byte after an incomplete sequence when that byte comes in a later call.
    QByteArray data = m_partial + bytes.toByteArray();
    const qsizetype complete = completeUpTo(data);
    m_partial = data.mid(complete);
    data.truncate(complete);

    QStringList chunks;
    QString text = m_held + m_decoder.decode(data);
    m_held.clear();
    if (text.endsWith(QLatin1Char('\r'))) {
        m_held = QStringLiteral("\r");
        text.chop(1);
    }
    take(text, chunks);
    return chunks;
}

AnswerSplitter::End AnswerSplitter::finish() {
    // A character left incomplete at the very end becomes U+FFFD.
    QStringDecoder last(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString rest = last.decode(std::exchange(m_partial, QByteArray()));
    End end;
    take(m_held + rest, end.chunks);
    m_held.clear();

    if (m_error)
        end.error = m_error->trimmed();
    else if (m_word.trimmed() == marker())
        end.error = cutOffMessage();
    else if (!m_word.isEmpty())
        end.chunks.append(m_word);
    m_word.clear();
    m_error.reset();
    return end;
}

void AnswerSplitter::take(const QString& text, QStringList& chunks) {
    if (text.isEmpty())
        return;
    // Characters are user-perceived characters (grapheme clusters), so a white-space
    // character carries the combining marks that follow it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        if (next > start)
            takeCharacter(QStringView(text).mid(start, next - start), chunks);
        start = next;
    }
}

void AnswerSplitter::takeCharacter(QStringView character, QStringList& chunks) {
    if (m_error) {
        m_error->append(character);
        return;
    }
    m_word.append(character);
    // Every white-space character lies in the Basic Multilingual Plane.
    if (!QChar::isSpace(character.front().unicode()))
        return;
    if (m_word.trimmed() == marker())
        m_error = QString();
    else
        chunks.append(m_word);
    m_word.clear();
}

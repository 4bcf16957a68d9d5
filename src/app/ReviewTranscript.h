#pragma once

#include "model/SavedSession.h"

#include <QList>
#include <QTextEdit>

class QTextFrame;

// A saved session's transcript in its review: each turn as its speaker's label over what was
// said ("Panel" in the accent, everyone else in the secondary colour), and each suggested
// answer in a rounded box, all in time order; "Nothing was said in this session." when there
// is nothing. One document rather than a widget per entry: an hour-long interview has
// hundreds of turns, and the whole transcript can be selected and copied in one go. Texts
// are inserted as plain text, never as markup. It is as tall as its text and never scrolls
// itself.
//
// Entries show as they are asked for (setEntriesShown), in order, so that a long transcript
// can be laid out a piece at a time.
class ReviewTranscript : public QTextEdit {
    Q_OBJECT
public:
    explicit ReviewTranscript(QWidget* parent = nullptr);

    // Takes the session's entries and shows none of them yet; the note of a session without
    // turns or answers shows at once.
    void setSession(const SavedSession& session);
    const QList<SavedSession::Entry>& entries() const { return m_entries; }
    // Adds entries until the first count show; never takes any away.
    void setEntriesShown(qsizetype count);
    qsizetype entriesShown() const { return m_shown; }
    // About how tall entries first up to last stand at width, from the length of their text
    // alone: laying them out is what a long review spreads over several turns.
    qreal estimatedHeight(qsizetype first, qsizetype last, int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QList<SavedSession::Entry> m_entries;
    qsizetype m_shown = 0;
    QList<QTextFrame*> m_answers;
};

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
class ReviewTranscript : public QTextEdit {
    Q_OBJECT
public:
    explicit ReviewTranscript(QWidget* parent = nullptr);

    void setSession(const SavedSession& session);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QList<QTextFrame*> m_answers;
};

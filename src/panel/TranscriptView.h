#pragma once

#include <QListView>

class QVariantAnimation;
class SessionModel;
class TextLabel;
class TranscriptDelegate;
class TranscriptModel;

// The live transcript: one row per segment of the session's TranscriptModel, drawn by
// TranscriptDelegate, so a growing segment repaints its own row and a transcript of thousands
// of segments is never rebuilt. While it is empty it shows a hint (what to do before the
// start, or that it is listening).
//
// It follows the newest text: whenever the last segment's text changes, or a segment is
// added, it slides (0.15 s, easing out) until the last segment's bottom edge is at the bottom
// of the view. Scrolling up by hand lasts until that text changes again. While the view is
// hidden (the answer tab is shown) it only notes the changes: it lays the rows out and opens
// at the newest text when it is shown again.
//
// Rows can be selected; Ctrl+C copies their texts, one line each.
class TranscriptView : public QListView {
    Q_OBJECT
public:
    explicit TranscriptView(SessionModel& session, QWidget* parent = nullptr);

    // The hint shown while there is no segment.
    TextLabel* hint() const { return m_hint; }
    // Whether a slide towards the newest text is still under way.
    bool isFollowing() const;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void reset() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showHint();
    void placeHint();
    // Slides to the newest text once the rows have been laid out (at the next turn of the
    // event loop, so a burst of changes slides once).
    void followNewest();
    void slideToBottom();
    void copySelection();

    SessionModel& m_session;
    TranscriptModel* m_model;
    TranscriptDelegate* m_delegate;
    TextLabel* m_hint;
    QVariantAnimation* m_slide;
    bool m_followQueued = false;
    // The newest text changed while the transcript tab was not shown.
    bool m_followWhenShown = false;
    // A row changed while the transcript tab was not shown: the rows are laid out on showing,
    // not for every word the hidden transcript hears.
    bool m_layOutWhenShown = false;
};

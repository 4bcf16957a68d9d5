#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class Coach;
class PlainButton;
class QGridLayout;
class Popover;
class TextLabel;

// The row under a suggested answer: "Different example", and once the answer has finished
// streaming, the rating status with thumbs up and down. Thumbs-down first asks "What was
// wrong?" in a small popover above it; the popover closes by itself as soon as the answer it
// was opened for changes (another question, or streaming again), so a late reason never
// rates a newer answer.
//
// The rating status reads on one line beside the thumbs where the row is wide enough for it
// whole; in a narrower panel it takes a line of its own under the buttons, rather than wrap
// beside them or end in "…".
//
// The rating itself is the coach's; the row only shows it and forwards the presses.
class RatingRow : public QWidget {
    Q_OBJECT
public:
    explicit RatingRow(Coach& coach, QWidget* parent = nullptr);

    // Whether the shown answer is still streaming (or being replaced).
    void setStreaming(bool streaming);
    bool isStreaming() const { return m_streaming; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the status beside the buttons when it fits there whole, else on a line below.
    void placeStatus();
    void refresh();
    void thumbsDown();
    void askWhy();
    void chooseReason(const QString& reason);
    // Closes the reasons popover when the answer it asks about is no longer the one shown.
    void followSuggestion();

    Coach& m_coach;
    bool m_streaming = false;
    QGridLayout* m_grid;
    bool m_statusBelow = false;
    PlainButton* m_differentExample;
    QWidget* m_separator;
    TextLabel* m_status;
    PlainButton* m_thumbsUp;
    PlainButton* m_thumbsDown;
    QPointer<Popover> m_reasons;
    // The question the open popover asks about.
    QString m_askedFor;
};

#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class Coach;
class PlainButton;
class Popover;
class TextLabel;

// The row under a suggested answer: "Different example", and once the answer has finished
// streaming, the rating status with thumbs up and down. Thumbs-down first asks "What was
// wrong?" in a small popover above it; the popover closes by itself as soon as the answer it
// was opened for changes (another question, or streaming again), so a late reason never
// rates a newer answer.
//
// The rating itself is the coach's; the row only shows it and forwards the presses.
class RatingRow : public QWidget {
    Q_OBJECT
public:
    explicit RatingRow(Coach& coach, QWidget* parent = nullptr);

    // Whether the shown answer is still streaming (or being replaced).
    void setStreaming(bool streaming);
    bool isStreaming() const { return m_streaming; }

private:
    void refresh();
    void thumbsDown();
    void askWhy();
    void chooseReason(const QString& reason);
    // Closes the reasons popover when the answer it asks about is no longer the one shown.
    void followSuggestion();

    Coach& m_coach;
    bool m_streaming = false;
    PlainButton* m_differentExample;
    QWidget* m_separator;
    TextLabel* m_status;
    PlainButton* m_thumbsUp;
    PlainButton* m_thumbsDown;
    QPointer<Popover> m_reasons;
    // The question the open popover asks about.
    QString m_askedFor;
};

#pragma once

#include "ui/Card.h"

class QPlainTextEdit;

// A boxed multi-line plain-text editor of a fixed height: a job ad, a resume, a note. It
// shows a text that lives elsewhere and reports each keystroke:
// - setText shows a value without a signal, and only when it differs from what is shown, so
//   writing back the user's own edit never moves the cursor;
// - textEdited reports every change the user makes (typing, pasting, deleting).
// Return adds a line; Tab moves on to the next control.
class BigTextEditor : public Card {
    Q_OBJECT
public:
    explicit BigTextEditor(int height, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return m_editor; }

Q_SIGNALS:
    void textEdited(const QString& text);

private:
    QPlainTextEdit* m_editor;
    bool m_showing = false;
};

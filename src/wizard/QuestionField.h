#pragma once

#include <QPlainTextEdit>

// The text field of one question row: borderless, on the row's own fill, wrapping and growing
// downwards from one to six lines. Return and Enter never reach the field or the dialog: they
// report returnPressed, so the list can add a row without also pressing the dialog's default
// button.
class QuestionField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit QuestionField(QWidget* parent = nullptr);

    // Shows the text without touching the cursor when it is already shown.
    void showText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    int heightForLines(int lines) const;

    int m_height = 0;
};

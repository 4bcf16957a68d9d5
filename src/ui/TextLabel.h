#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

// A label for texts that come from outside (answers, questions, transcript, names, server
// messages): always plain text, so markup shows as written, wrapped at word boundaries (and
// inside a word too long for a line, which never widens the label), in a font and colour of
// the kit, and cut to at most maxLines lines with an ellipsis.
//
// Set its text with TextLabel::setText (not through a QLabel pointer): the label keeps the
// whole text and shows the part that fits.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextLabel(const QString& text = {}, QWidget* parent = nullptr);
    TextLabel(const QString& text, qreal px, QFont::Weight weight, const QColor& colour,
              QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void setLabelFont(qreal px, QFont::Weight weight = QFont::Normal);
    void setColour(const QColor& colour);
    // At most this many lines (0: no limit); one line does not wrap.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    // Lets the user select and copy the text with the mouse.
    void setSelectable(bool selectable);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Copying a selection gives the text as it is, without the label's break opportunities,
    // and with plain hyphens for non-breaking ones (a package name copied into a terminal).
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refit();
    void copySelection();
    QString fitted(int width) const;

    QString m_text;
    int m_maxLines = 0;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;
class TextLabel;

// A symbol in a colour of its own, then a text in the surrounding colour, 6 px apart, the
// symbol on the text's first line: the debrief's strengths, missing points, tip and focus
// rows. The text is plain, wrapped and selectable.
class IconLine : public QWidget {
    Q_OBJECT
public:
    IconLine(const QString& symbol, const QColor& symbolColour, const QString& text, qreal px,
             QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

    TextLabel* label() const { return m_text; }

private:
    TextLabel* m_text;
};

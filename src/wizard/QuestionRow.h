#pragma once

#include "ui/Card.h"

class NumberBadge;
class PlainButton;
class QuestionField;
class TextLabel;

// One numbered row of the question list: the number badge, the question's field with an
// optional note under it, and the buttons to move the row up or down and to remove it. The
// list owns the rows and changes them in place: a row never knows its own index, and its
// signals only say what the user did.
class QuestionRow : public Card {
    Q_OBJECT
public:
    explicit QuestionRow(QWidget* parent = nullptr);

    // Shows the row's state; the field keeps its cursor when its text is unchanged.
    void setRow(int number, const QString& text, const QString& note, bool first, bool last);
    QuestionField* field() const { return m_field; }

Q_SIGNALS:
    void edited(const QString& text);
    void returnPressed();
    void moveUpClicked();
    void moveDownClicked();
    void removeClicked();

private:
    NumberBadge* m_badge;
    QuestionField* m_field;
    TextLabel* m_note;
    PlainButton* m_up;
    PlainButton* m_down;
    PlainButton* m_remove;
};

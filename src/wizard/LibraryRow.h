#pragma once

#include "ui/Card.h"

class SymbolView;
class TextLabel;
class WizardButton;

// A selectable row of the user's library (a role, a resume): a selection mark, the title,
// the detail cut to two lines ("No details" when it is empty) and an "Edit" button. A click
// anywhere but on "Edit" asks to select it; "Edit" asks only to edit it. Texts are shown as
// written, never as markup.
class LibraryRow : public Card {
    Q_OBJECT
public:
    LibraryRow(const QString& title, const QString& detail, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    // Selected: the filled mark and the accent outline.
    void setSelected(bool selected);
    WizardButton* editButton() const { return m_edit; }

    // What the detail line shows for a detail.
    static QString shownDetail(const QString& detail);

Q_SIGNALS:
    void selectRequested();
    void editRequested();

private:
    SymbolView* m_mark;
    TextLabel* m_title;
    TextLabel* m_detail;
    WizardButton* m_edit;
};

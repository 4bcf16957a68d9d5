#pragma once

#include "ui/Card.h"

class SymbolView;
class TextLabel;

// A large selectable card of a wizard step: a symbol, a title and a detail that wraps over
// as many lines as it needs. A click anywhere on it (or Space and Return while it has the
// focus) emits clicked(); the step decides what that selects.
class OptionCard : public Card {
    Q_OBJECT
public:
    OptionCard(const QString& title, const QString& detail, const QString& symbol, QWidget* parent = nullptr);

    // Selected: a 2 px accent outline and the symbol in the accent.
    void setSelected(bool selected);
    void setTitle(const QString& title);
    void setDetail(const QString& detail);

private:
    SymbolView* m_symbol;
    TextLabel* m_title;
    TextLabel* m_detail;
};

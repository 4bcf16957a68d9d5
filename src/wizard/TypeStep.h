#pragma once

#include "model/SessionSetup.h"

#include <QWidget>

class OptionCard;
class WizardSetup;

// The wizard's first step: a live interview or a mock interview. A click on a card sets the
// setup's kind; nothing else of the setup changes with it.
//
// From the keyboard the two cards are a radio group: Tab reaches the chosen one, the arrow
// keys move to the other and choose it, Space chooses the focused card, and Return chooses
// it and goes on to the next step.
class TypeStep : public QWidget {
    Q_OBJECT
public:
    explicit TypeStep(WizardSetup& setup, QWidget* parent = nullptr);

    OptionCard* liveCard() const { return m_live; }
    OptionCard* mockCard() const { return m_mock; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showKind();
    void choose(SessionSetup::Kind kind);

    WizardSetup& m_setup;
    OptionCard* m_live;
    OptionCard* m_mock;
};

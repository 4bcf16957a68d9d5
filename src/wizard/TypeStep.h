#pragma once

#include <QWidget>

class OptionCard;
class WizardSetup;

// The wizard's first step: a live interview or a mock interview. A click on a card sets the
// setup's kind; nothing else of the setup changes with it.
class TypeStep : public QWidget {
    Q_OBJECT
public:
    explicit TypeStep(WizardSetup& setup, QWidget* parent = nullptr);

private:
    void showKind();

    WizardSetup& m_setup;
    OptionCard* m_live;
    OptionCard* m_mock;
};

#include "wizard/TypeStep.h"

#include "wizard/OptionCard.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QVBoxLayout>

TypeStep::TypeStep(WizardSetup& setup, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_live(new OptionCard(
          QStringLiteral("Live interview"),
          QStringLiteral(
              "For a real interview. Kestrova listens to the call and suggests an answer as each question "
              "is asked."),
          QStringLiteral("waveform"), this))
    , m_mock(new OptionCard(
          QStringLiteral("Mock interview"),
          QStringLiteral("For practice. Kestrova asks the questions, from your own list or generated "
                         "from the job ad, and suggests answers you can read or replace with your "
                         "own."),
          QStringLiteral("person.2.wave.2"), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new StepIntro(QStringLiteral("What kind of session?"), {}, this));
    column->addWidget(m_live);
    column->addWidget(m_mock);
    column->addStretch();

    const auto choose = [this](SessionSetup::Kind kind) {
        m_setup.edit([kind](SessionSetup& s) { s.kind = kind; });
    };
    connect(m_live, &Card::clicked, this, [choose] { choose(SessionSetup::Kind::live); });
    connect(m_mock, &Card::clicked, this, [choose] { choose(SessionSetup::Kind::mock); });
    connect(&m_setup, &WizardSetup::changed, this, &TypeStep::showKind);
    showKind();
}

void TypeStep::showKind() {
    const bool mock = m_setup.value().kind == SessionSetup::Kind::mock;
    m_live->setSelected(!mock);
    m_mock->setSelected(mock);
}

/*
 * Offers two cards that act as one radio group over the setup's kind. Clicks and arrow keys both
 * end in choose, which edits the setup; the changed signal then brings showKind, which marks the
 * chosen card and makes it the group's only Tab stop. The cards keep no choice of their own, so a
 * change made elsewhere shows here too.
 */
#include "wizard/TypeStep.h"

#include "wizard/OptionCard.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardSetup.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <optional>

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

    connect(m_live, &Card::clicked, this, [this] { choose(SessionSetup::Kind::live); });
    connect(m_mock, &Card::clicked, this, [this] { choose(SessionSetup::Kind::mock); });
    // The step sees the cards' key presses before they do, which lets the arrows move between the
    // cards.
    m_live->installEventFilter(this);
    m_mock->installEventFilter(this);
    connect(&m_setup, &WizardSetup::changed, this, &TypeStep::showKind);
    showKind();
}

void TypeStep::choose(SessionSetup::Kind kind) {
    m_setup.edit([kind](SessionSetup& s) { s.kind = kind; });
    // The focus, where it is in the group, follows the choice, as in a radio group.
    if (m_live->hasFocus() || m_mock->hasFocus())
        (kind == SessionSetup::Kind::mock ? m_mock : m_live)->setFocus(Qt::TabFocusReason);
}

bool TypeStep::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_live && watched != m_mock))
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Arrows on the number pad carry the keypad modifier and count as plain ones. With Shift, Ctrl
    // or another modifier the key goes on to the card.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Like a radio group: no wrapping past either end.
    std::optional<SessionSetup::Kind> to;
    // Each direction names a fixed card instead of toggling, so Up on the live card chooses live
    // again and stays there.
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        to = SessionSetup::Kind::live;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        to = SessionSetup::Kind::mock;
        break;
    default:
        return false;
    }
    choose(*to);
    // The arrow is used up here, so the card does not handle it as well.
    return true;
}

void TypeStep::showKind() {
    // A kind other than mock shows as live, so exactly one card is selected.
    const bool mock = m_setup.value().kind == SessionSetup::Kind::mock;
    m_live->setSelected(!mock);
    m_mock->setSelected(mock);
    // Tab reaches the chosen card only; the arrows reach the other.
    m_live->setFocusPolicy(mock ? Qt::NoFocus : Qt::TabFocus);
    m_mock->setFocusPolicy(mock ? Qt::TabFocus : Qt::NoFocus);
}

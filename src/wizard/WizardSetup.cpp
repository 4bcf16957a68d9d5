/*
 * Funnels edits through setValue, which drops equal values and stores the new one before emitting,
 * so listeners already read the new setup from value().
 */
#include "wizard/WizardSetup.h"

WizardSetup::WizardSetup(const SessionSetup& initial, QObject* parent)
    : QObject(parent)
    , m_value(initial) {}

void WizardSetup::setValue(const SessionSetup& value) {
    if (value == m_value)
        return;
    const SessionSetup previous = std::exchange(m_value, value);
    if (previous.questionsText != m_value.questionsText)
        m_questionsCut = {};
    Q_EMIT changed(previous);
}

void WizardSetup::edit(const std::function<void(SessionSetup&)>& change) {
    SessionSetup copy = m_value;
    change(copy);
    setValue(copy);
}

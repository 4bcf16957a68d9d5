#pragma once

#include "model/SessionSetup.h"

#include <QObject>
#include <functional>

// The setup a wizard edits, shared by its steps: each step reads value(), shows it, and
// writes the user's choice back with edit(). changed() follows every real change, whoever
// made it, so a step updates its controls in place from it (and must not write back what it
// merely shows). The wizard stores a draft on each change.
//
//   setup.edit([&](SessionSetup& s) { s.roleId = role.id; });
class WizardSetup : public QObject {
    Q_OBJECT
public:
    explicit WizardSetup(const SessionSetup& initial = {}, QObject* parent = nullptr);

    const SessionSetup& value() const { return m_value; }
    // Replaces the value; emits changed() only when it differs.
    void setValue(const SessionSetup& value);
    // Changes a copy of the value and stores it (setValue).
    void edit(const std::function<void(SessionSetup&)>& change);

    // What the limits of a question list left out of the stored setup's question text when it
    // was read, so the list can say so; nothing once the question text has changed.
    SessionSetup::CappedQuestions questionsCut() const { return m_questionsCut; }
    void setQuestionsCut(const SessionSetup::CappedQuestions& cut) { m_questionsCut = cut; }

Q_SIGNALS:
    // previous: the value before the change.
    void changed(const SessionSetup& previous);

private:
    SessionSetup m_value;
    SessionSetup::CappedQuestions m_questionsCut;
};

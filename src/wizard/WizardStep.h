#pragma once

#include "model/SessionSetup.h"

#include <QList>
#include <QString>
#include <optional>

// The steps of the new-session wizard. The raw values are stored with drafts: never
// renumber them.
enum class WizardStep { type = 0, role = 1, resume = 2, style = 3, context = 4, check = 5, questions = 6 };

// The step of a stored raw value; none outside 0…6.
std::optional<WizardStep> wizardStepFromRaw(int raw);
int rawValue(WizardStep step);
// The chip title: "Type", "Role", "Resume", "Answers", "Material", "Sound check", "Questions".
QString stepTitle(WizardStep step);

// The order in which a session of the kind visits the steps: a live interview type, role,
// resume, answers, material, sound check; a mock interview asks for its questions after the
// resume. The sound check always comes last.
const QList<WizardStep>& wizardSteps(SessionSetup::Kind kind);

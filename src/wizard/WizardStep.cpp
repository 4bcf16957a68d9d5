/*
 * Maps the wizard's steps to stored numbers, chip titles and the order for each kind of session.
 */
#include "wizard/WizardStep.h"

std::optional<WizardStep> wizardStepFromRaw(int raw) {
    // questions is the upper bound because it has the highest raw value, 6, although a mock
    // interview visits it fourth. A step with a higher value would have to replace it here.
    if (raw < 0 || raw > rawValue(WizardStep::questions))
        return std::nullopt;
    return static_cast<WizardStep>(raw);
}

int rawValue(WizardStep step) {
    return static_cast<int>(step);
}

QString stepTitle(WizardStep step) {
    switch (step) {
    case WizardStep::type:
        return QStringLiteral("Type");
    case WizardStep::role:
        return QStringLiteral("Role");
    case WizardStep::resume:
        return QStringLiteral("Resume");
    case WizardStep::style:
        return QStringLiteral("Answers");
    case WizardStep::context:
        return QStringLiteral("Material");
    case WizardStep::check:
        return QStringLiteral("Sound check");
    case WizardStep::questions:
        return QStringLiteral("Questions");
    }
    return {};
}

// The lists are static, so the returned reference stays valid after the call. Any kind other than
// mock gets the live order.
const QList<WizardStep>& wizardSteps(SessionSetup::Kind kind) {
    using S = WizardStep;
    static const QList<WizardStep> live{S::type, S::role, S::resume, S::style, S::context, S::check};
    static const QList<WizardStep> mock{S::type,  S::role,    S::resume, S::questions,
                                        S::style, S::context, S::check};
    return kind == SessionSetup::Kind::mock ? mock : live;
}

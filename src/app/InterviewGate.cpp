/*
 * Refuses background update checks by throwing while an interview runs; other checks return
 * normally.
 */
#include "app/InterviewGate.h"

void InterviewGate::mayPerformUpdateCheck(UpdateChecker::CheckKind kind) {
    if (interviewRunning && kind == UpdateChecker::CheckKind::background)
        throw UpdateChecker::Refusal(QStringLiteral("Kestrova"), 1, QStringLiteral("Interview in progress"));
}

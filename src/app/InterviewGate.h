#pragma once

#include "platform/UpdateChecker.h"

// Keeps update prompts out of interviews: while a session runs, scheduled background
// checks are refused; checks the user starts always go ahead.
class InterviewGate : public UpdateChecker::Delegate {
public:
    // Follows the session engine's running flag (AppUpdater::followSessions).
    bool interviewRunning = false;

    void mayPerformUpdateCheck(UpdateChecker::CheckKind kind) override;
};

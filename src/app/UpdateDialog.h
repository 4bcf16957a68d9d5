#pragma once

#include "platform/UpdateChecker.h"

// The message the user sees for a finished update check: a newer version with a button
// that opens its download page, "up to date", or why the check failed. Opens without
// blocking and deletes itself when closed; returns that window.
QObject* showUpdateResult(const UpdateChecker::Result& result);

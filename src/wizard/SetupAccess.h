#pragma once

#include "model/SessionSetup.h"

#include <functional>

// How a step reads and writes the setup the wizard edits: read returns the setup as it is
// now, write replaces it (the wizard then keeps its draft). A step that edits several fields
// takes one of these; a step bound to one field takes that field's value and reports the
// user's choice as a signal instead.
struct SetupAccess {
    std::function<SessionSetup()> read;
    std::function<void(const SessionSetup&)> write;
};

#pragma once

#include "model/SavedSession.h"

// What the review shows under its header and setup card. A mock interview is its debrief
// alone; a live session with suggested answers shows its debrief, then the transcript under
// "Full transcript"; anything else (a live session without answers, a session saved without
// its setup) shows only the transcript.
struct ReviewBody {
    bool debrief = false;
    // The "Full transcript" heading between the debrief and the transcript.
    bool transcriptHeading = false;
    bool transcript = false;

    static ReviewBody of(const SavedSession& session);
    bool operator==(const ReviewBody&) const = default;
};

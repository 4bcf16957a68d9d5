/*
 * Picks the review's parts from the session's setup and answers; a mock is settled first, whatever
 * answers it holds.
 */
#include "app/ReviewBody.h"

ReviewBody ReviewBody::of(const SavedSession& session) {
    ReviewBody body;
    if (session.setup && session.setup->kind == SessionSetup::Kind::mock) {
        body.debrief = true;
        return body;
    }
    body.debrief = session.setup.has_value() && !session.answers.isEmpty();
    body.transcriptHeading = body.debrief;
    body.transcript = true;
    return body;
}

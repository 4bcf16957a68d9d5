#pragma once

#include "model/SessionFeedback.h"
#include "ui/Chip.h"

// A debrief rating as a capsule: its label ("Strong", "Good", "Needs work", "No answer") at
// 11 px semibold in the rating's colour, on that colour at opacity 0.15.
class RatingChip : public Chip {
    Q_OBJECT
public:
    explicit RatingChip(SessionFeedback::Rating rating, QWidget* parent = nullptr);

    void setRating(SessionFeedback::Rating rating);

    // Strong in the strength green, good in the soft accent, needs work in amber, no answer in rose.
    static QColor colour(SessionFeedback::Rating rating);
};

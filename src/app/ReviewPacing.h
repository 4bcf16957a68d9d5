#pragma once

#include "app/DebriefPlan.h"
#include "model/SavedSession.h"

#include <QList>

// How a long review is made a slice at a time, so that the window keeps answering: the
// debrief's cards first, then the transcript's entries, in the order they show. Each card or
// entry counts a size, about what laying it out costs in characters of a transcript; a slice
// takes up to sliceSize of them, and always one item while any is left.
namespace ReviewPacing {

// A few milliseconds of work on a slow machine: one card, or a page of transcript.
constexpr qsizetype sliceSize = 2500;
// A review with no more than this left is made at once.
constexpr qsizetype atOnceSize = 10000;

qsizetype cardSize(const DebriefPlan::Card& card);
qsizetype entrySize(const SavedSession::Entry& entry);

struct Slice {
    // How many should show after this slice.
    qsizetype cards = 0;
    qsizetype entries = 0;
    bool operator==(const Slice&) const = default;
};

// The next slice after shownCards of cardSizes and shownEntries of entrySizes, up to budget;
// the counts given back when nothing is left.
Slice next(const QList<qsizetype>& cardSizes, qsizetype shownCards, const QList<qsizetype>& entrySizes,
           qsizetype shownEntries, qsizetype budget = sliceSize);
// The size of what is left after shownCards and shownEntries.
qsizetype remaining(const QList<qsizetype>& cardSizes, qsizetype shownCards,
                    const QList<qsizetype>& entrySizes, qsizetype shownEntries);

// How tall what is left of one kind (cards, or entries) stands: its size at the height per
// size of what is made of that kind and laid out, or at guessPerSize while nothing is.
qreal heightLeft(qreal sizeLeft, qreal madeHeight, qreal madeSize, qreal guessPerSize);

} // namespace ReviewPacing

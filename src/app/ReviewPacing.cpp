/*
 * Gives cards and entries sizes, then walks both size lists as one queue, cards before entries.
 * next takes and returns running totals, not increments, so its result serves as the counts of the
 * following call; nothing is kept between calls.
 */
#include "app/ReviewPacing.h"

#include <numeric>

namespace ReviewPacing {

namespace {

// A card's dozen labels, chips, icons and their layouts, against a transcript's text.
constexpr qsizetype kCardWidgets = 2000;
// An entry's label and blocks.
constexpr qsizetype kEntryBlocks = 40;

qsizetype textsSize(const QStringList& texts) {
    return std::accumulate(texts.cbegin(), texts.cend(), qsizetype(0),
                           [](qsizetype size, const QString& text) { return size + text.size(); });
}

// A first past the end is clamped and sums to 0; a negative one is not caught.
qsizetype sumFrom(const QList<qsizetype>& sizes, qsizetype first) {
    return std::accumulate(sizes.cbegin() + std::min(first, sizes.size()), sizes.cend(), qsizetype(0));
}

} // namespace

qsizetype cardSize(const DebriefPlan::Card& card) {
    qsizetype size = kCardWidgets + card.question.size() + card.answer.size();
    if (card.feedback)
        size += textsSize(card.feedback->strengths) + textsSize(card.feedback->missing) +
                card.feedback->tip.size();
    return size;
}

qsizetype entrySize(const SavedSession::Entry& entry) {
    return kEntryBlocks + std::visit([](const auto& item) { return item.text.size(); }, entry);
}

Slice next(const QList<qsizetype>& cardSizes, qsizetype shownCards, const QList<qsizetype>& entrySizes,
           qsizetype shownEntries, qsizetype budget) {
    Slice slice{std::min(shownCards, cardSizes.size()), std::min(shownEntries, entrySizes.size())};
    qsizetype spent = 0;
    // With budget 2500 and cards of 2300 and 2400, the second would bring spent to 4700, so the
    // slice ends after one card. A first card of 6000 is taken whole, and spent then ends the
    // loop.
    while (spent < budget) {
        qsizetype size = 0;
        if (slice.cards < cardSizes.size())
            size = cardSizes.at(slice.cards);
        else if (slice.entries < entrySizes.size())
            size = entrySizes.at(slice.entries);
        else
            break;
        // Past the budget only as the slice's first item.
        if (spent > 0 && spent + size > budget)
            break;
        if (slice.cards < cardSizes.size())
            ++slice.cards;
        else
            ++slice.entries;
        spent += size;
    }
    return slice;
}

qsizetype remaining(const QList<qsizetype>& cardSizes, qsizetype shownCards,
                    const QList<qsizetype>& entrySizes, qsizetype shownEntries) {
    return sumFrom(cardSizes, shownCards) + sumFrom(entrySizes, shownEntries);
}

qreal heightLeft(qreal sizeLeft, qreal madeHeight, qreal madeSize, qreal guessPerSize) {
    // While madeSize is 0 the guess avoids a division by zero. Otherwise 600 tall for a size of
    // 3000 gives 0.2, so 1000 left stands 200 tall.
    return sizeLeft * (madeSize > 0 ? madeHeight / madeSize : guessPerSize);
}

} // namespace ReviewPacing

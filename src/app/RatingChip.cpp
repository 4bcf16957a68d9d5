/*
 * Turns a rating into the text and tint of a Chip; construction goes through setRating, so a new
 * chip and an updated one are styled alike.
 */
#include "app/RatingChip.h"

#include "ui/Palette.h"

RatingChip::RatingChip(SessionFeedback::Rating rating, QWidget* parent)
    : Chip(QString(), parent) {
    setLabelFont(11, QFont::DemiBold);
    setPadding(8, 3);
    setRating(rating);
}

void RatingChip::setRating(SessionFeedback::Rating rating) {
    setText(SessionFeedback::label(rating));
    setTint(colour(rating), 0.15);
}

QColor RatingChip::colour(SessionFeedback::Rating rating) {
    using R = SessionFeedback::Rating;
    switch (rating) {
    case R::strong:
        return strengthGreen();
    case R::good:
        return Palette::accentSoft();
    case R::needsWork:
        return Palette::amber();
    case R::noAnswer:
        return Palette::rose();
    }
    // Reached only by a value outside the four cases, which would otherwise leave the function
    // without a result.
    return Palette::accentSoft();
}

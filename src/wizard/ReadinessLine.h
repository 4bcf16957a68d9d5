#pragma once

#include "service/CoachPlan.h"
#include "ui/Card.h"

#include <QList>
#include <optional>

class Chip;
class TextLabel;

// The questions step's line of the role's practice progress: the number of questions, chips
// of the strong, good and need-work counts, the not-practised count, and at the end the
// readiness score and its band. Every item keeps its natural size. Where the line is too
// narrow for all of it, the readiness text takes a line of its own, the whole width of the
// card, rather than wrap into what its neighbours leave it.
class ReadinessLine : public Card {
    Q_OBJECT
public:
    explicit ReadinessLine(QWidget* parent = nullptr);

    void setProgress(const CoachPlan::Progress& progress);
    void setReadiness(const std::optional<CoachPlan::Readiness>& readiness);
    // The readiness text (tests).
    TextLabel* score() const { return m_score; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The counts' width, spacing included.
    int countsWidth() const;
    int lineHeight() const;
    bool scoreShown() const;
    // Whether the readiness text fits after the counts within an inner width.
    bool fitsOnOneLine(int inner) const;
    void place();

    TextLabel* m_total;
    Chip* m_strong;
    Chip* m_good;
    Chip* m_needsWork;
    QWidget* m_divider;
    TextLabel* m_notPractised;
    TextLabel* m_score;
    // The counts in their order.
    QList<QWidget*> m_counts;
};

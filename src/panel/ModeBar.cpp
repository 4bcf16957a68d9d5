/*
 * Places two widgets without a QLayout, side by side or stacked, and reports sizes to match.
 * fitsOneRow is the one test behind both heightForWidth, which answers the parent layout, and
 * place, which sets the geometry, so the two agree on the number of rows. Resizes and layout
 * requests both end in place.
 */
#include "panel/ModeBar.h"

#include <QEvent>
#include <QStyle>

ModeBar::ModeBar(QWidget* lead, QWidget* tabs, QWidget* parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_tabs(tabs) {
    m_lead->setParent(this);
    m_tabs->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool ModeBar::fitsOneRow(int leadWidth, int tabsWidth, int width) {
    // The limit is inclusive: 150 and 160 need 322, so a width of 322 gives one row and 321 gives
    // two.
    return leadWidth + spacing + tabsWidth <= width;
}

bool ModeBar::isOneRow() const {
    return fitsOneRow(m_lead->sizeHint().width(), m_tabs->sizeHint().width(), width());
}

QSize ModeBar::sizeHint() const {
    const QSize lead = m_lead->sizeHint();
    const QSize tabs = m_tabs->sizeHint();
    return {lead.width() + spacing + tabs.width(), std::max(lead.height(), tabs.height())};
}

QSize ModeBar::minimumSizeHint() const {
    // The lead counts with its minimum, as place may narrow it; the tabs count with their full
    // hint, as place never does so to them.
    const QSize lead = m_lead->minimumSizeHint();
    const QSize tabs = m_tabs->sizeHint();
    return {std::max(lead.width(), tabs.width()), std::max(lead.height(), tabs.height())};
}

int ModeBar::heightForWidth(int width) const {
    const QSize lead = m_lead->sizeHint();
    const QSize tabs = m_tabs->sizeHint();
    if (fitsOneRow(lead.width(), tabs.width(), width))
        return std::max(lead.height(), tabs.height());
    // Must match place: with heights of 14 and 24, one row takes 24 and two take 14 + 8 + 24 = 46.
    return lead.height() + rowSpacing + tabs.height();
}

bool ModeBar::event(QEvent* event) {
    // A child's size changed (the counter's text, a meter shown or hidden): the bar has no
    // layout to tell, so it measures again itself.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void ModeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ModeBar::place() {
    const QSize tabs = m_tabs->sizeHint();
    const QSize leadHint = m_lead->sizeHint();
    // What is heard may give way (the counter ends in "…") only where the bar is narrower
    // than it even on a row of its own.
    const QSize lead(std::min(leadHint.width(), width()), leadHint.height());
    QRect leadRect;
    QRect tabsRect;
    if (isOneRow()) {
        const int rowHeight = std::max(lead.height(), tabs.height());
        // Centres the pair: in a width of 340, widths of 150 and 160 leave 18, so the lead starts
        // at 9 and the tabs at 171.
        const int left = (width() - (lead.width() + spacing + tabs.width())) / 2;
        leadRect = QRect(QPoint(left, (rowHeight - lead.height()) / 2), lead);
        tabsRect = QRect(QPoint(left + lead.width() + spacing, (rowHeight - tabs.height()) / 2), tabs);
    } else {
        leadRect = QRect(QPoint((width() - lead.width()) / 2, 0), lead);
        tabsRect = QRect(QPoint((width() - tabs.width()) / 2, lead.height() + rowSpacing), tabs);
    }
    // The rectangles are worked out left to right; visualRect mirrors them in a right-to-left
    // layout.
    m_lead->setGeometry(QStyle::visualRect(layoutDirection(), rect(), leadRect));
    m_tabs->setGeometry(QStyle::visualRect(layoutDirection(), rect(), tabsRect));
}

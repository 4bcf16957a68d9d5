/*
 * Stacks a title over a smaller secondary detail line, which is hidden while its text is empty.
 */
#include "wizard/StepIntro.h"

#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QVBoxLayout>

StepIntro::StepIntro(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
    , m_title(new TextLabel(title, 15, QFont::DemiBold, Palette::text(), this))
    , m_detail(new TextLabel({}, 12, QFont::Normal, Palette::textSecondary(), this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // The label is made empty and the detail goes through the setter, so its text and visibility
    // are settled together from the start.
    setDetail(detail);
}

void StepIntro::setTitle(const QString& title) {
    m_title->setText(title);
}

void StepIntro::setDetail(const QString& detail) {
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

#include "wizard/WizardButton.h"

#include "ui/AppStyle.h"
#include "ui/ButtonReturn.h"

WizardButton::WizardButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setAutoDefault(false);
}

void WizardButton::setSmall() {
    setFont(AppStyle::font(11));
}

QString WizardButton::literal(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

namespace {
// Extra room on each side of a wizard button's label.
constexpr int kWizardButtonPadding = 8;
} // namespace

QSize WizardButton::sizeHint() const {
    return QPushButton::sizeHint() + QSize(2 * kWizardButtonPadding, 0);
}

QSize WizardButton::minimumSizeHint() const {
    return QPushButton::minimumSizeHint() + QSize(2 * kWizardButtonPadding, 0);
}

void WizardButton::keyPressEvent(QKeyEvent* event) {
    if (!ButtonReturn::press(*this, *event))
        QPushButton::keyPressEvent(event);
}

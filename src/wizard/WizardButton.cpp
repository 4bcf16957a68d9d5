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
// Room on each side of a wizard button's label, bezel included.
constexpr int kWizardButtonPadding = 12;
} // namespace

QSize WizardButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    int label = fontMetrics().size(Qt::TextShowMnemonic, text()).width();
    if (!icon().isNull())
        label += iconSize().width() + 4;
    hint.setWidth(std::max(hint.width(), label + 2 * kWizardButtonPadding));
    return hint;
}

QSize WizardButton::minimumSizeHint() const {
    return sizeHint();
}

void WizardButton::keyPressEvent(QKeyEvent* event) {
    if (!ButtonReturn::press(*this, *event))
        QPushButton::keyPressEvent(event);
}

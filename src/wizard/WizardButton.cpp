#include "wizard/WizardButton.h"

#include "ui/AppStyle.h"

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

/*
 * Adjusts a push button's size, keys and painting for the wizard. The size hint is the widest of
 * the present label and the reserved texts plus padding, measured with the same symbol space that
 * paintEvent draws. Key presses are offered to ButtonReturn first, and a button without both a
 * symbol and a label is painted by the base class.
 */
#include "wizard/WizardButton.h"

#include "ui/AppStyle.h"
#include "ui/ButtonReturn.h"

#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

namespace {
// Room on each side of a wizard button's label, bezel included.
constexpr int kWizardButtonPadding = 12;
} // namespace

WizardButton::WizardButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setAutoDefault(false);
}

void WizardButton::setSmall() {
    setFont(AppStyle::font(11));
}

void WizardButton::setWidthTexts(const QStringList& texts) {
    m_widthTexts = texts;
    // Makes the layout ask for the size hint again, now that the reserved texts have changed.
    updateGeometry();
}

QString WizardButton::literal(const QString& text) {
    QString escaped = text;
    // "R&D" becomes "R&&D", which the button draws as "R&D".
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

int WizardButton::labelWidth(const QString& text) const {
    // Rounded up, since a label 66.2 px wide would lose its edge in 66. The flag keeps a
    // mnemonic's "&" out of the measure.
    int width = int(std::ceil(QFontMetricsF(font()).size(Qt::TextShowMnemonic, text).width()));
    if (!icon().isNull())
        width += iconSize().width() + symbolSpacing;
    return width;
}

QSize WizardButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    int label = labelWidth(text());
    for (const QString& other : m_widthTexts)
        label = std::max(label, labelWidth(other));
    // A label of 80 px needs 80 + 2 * 12 = 104; a wider hint from the style wins.
    hint.setWidth(std::max(hint.width(), label + 2 * kWizardButtonPadding));
    return hint;
}

QSize WizardButton::minimumSizeHint() const {
    // With the minimum equal to the hint, a layout does not squeeze the label.
    return sizeHint();
}

void WizardButton::keyPressEvent(QKeyEvent* event) {
    if (!ButtonReturn::press(*this, *event))
        QPushButton::keyPressEvent(event);
}

void WizardButton::paintEvent(QPaintEvent* event) {
    if (icon().isNull() || text().isEmpty()) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style's bevel, then the symbol and the label centred together with the kit's space
    // between them.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // A label wider than the contents area is held to that area, so the symbol stays inside the
    // bezel.
    const QSize box(std::min(labelWidth(text()), area.width()), area.height());
    const QRect content = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, box, area);
    const QSize side = iconSize();
    const QRect symbol =
        QStyle::alignedRect(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter, side, content);
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    painter.drawPixmap(symbol, icon().pixmap(side, devicePixelRatioF(), mode));
    QRect label = content;
    // QRect's right() is the last pixel inside, hence the extra 1. A 16 px symbol at x = 10 ends
    // at 25, and the label starts at 32, leaving pixels 26 to 31 free. Right to left mirrors this.
    if (layoutDirection() == Qt::RightToLeft)
        label.setRight(symbol.left() - symbolSpacing - 1);
    else
        label.setLeft(symbol.right() + symbolSpacing + 1);
    int flags = Qt::AlignLeading | Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    style()->drawItemText(&painter, label, flags, option.palette, isEnabled(), text(), QPalette::ButtonText);
}

/*
 * Adjusts a base style in two places, the width of push buttons and the look of splitter handles,
 * and passes the rest on to it.
 */
#include "ui/KitStyle.h"

#include "ui/Palette.h"

#include <QPainter>
#include <QStyleOption>

// QProxyStyle takes ownership of base.
KitStyle::KitStyle(QStyle* base)
    : QProxyStyle(base) {}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    // The base style's size is only ever widened: a label 60 wide gets at least 60 + 2 *
    // buttonPadding. A button without content keeps the base size.
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // contents is the label: its text and its icon, as the button lays them out.
    if (type == CT_PushButton && contents.width() > 0)
        size.setWidth(std::max(size.width(), contents.width() + 2 * buttonPadding));
    return size;
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    // Fills the whole handle and returns, so the base style's grip isn't drawn.
    if (element == CE_Splitter) {
        painter->fillRect(option->rect, Palette::border());
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

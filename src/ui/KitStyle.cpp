#include "ui/KitStyle.h"

KitStyle::KitStyle(QStyle* base)
    : QProxyStyle(base) {}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                 const QWidget* widget) const {
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // contents is the label: its text and its icon, as the button lays them out.
    if (type == CT_PushButton && contents.width() > 0)
        size.setWidth(std::max(size.width(), contents.width() + 2 * buttonPadding));
    return size;
}

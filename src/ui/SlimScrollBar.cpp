/*
 * Builds one style sheet from two strengths of the palette's secondary text colour and sets it on
 * those scroll bars of an area that its policies allow to show.
 */
#include "ui/SlimScrollBar.h"

#include "ui/Palette.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {
QString rgba(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 2);
}
} // namespace

void SlimScrollBar::apply(QAbstractScrollArea& area) {
    // The colours become text here, so a bar keeps them until apply runs again.
    const QString handle = rgba(Palette::withOpacity(Palette::textSecondary(), 0.35));
    const QString pressed = rgba(Palette::withOpacity(Palette::textSecondary(), 0.6));
    // The 8px bar less its 1px margins leaves a 6px handle, which the 3px radius rounds fully at
    // its ends.
    const QString sheet =
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
            "QScrollBar::handle:vertical:pressed { background: %2; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"
            "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px; }"
            "QScrollBar::handle:horizontal { background: %1; border-radius: 3px; min-width: 24px; }"
            "QScrollBar::handle:horizontal:pressed { background: %2; }"
            "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
            "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")
            .arg(handle, pressed);
    // A style sheet costs its parse and a style of its own for each bar; a long review is
    // made in a few milliseconds.
    if (area.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        area.verticalScrollBar()->setStyleSheet(sheet);
    // Checked apart from the vertical bar: an area that never scrolls sideways pays for one sheet,
    // not two.
    if (area.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        area.horizontalScrollBar()->setStyleSheet(sheet);
}

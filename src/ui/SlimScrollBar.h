#pragma once

class QAbstractScrollArea;

// Scroll indicators for the small panels: a thin rounded handle in Palette::textSecondary on
// no track, without arrow buttons, in place of the style's full scroll bar. Set on each
// list or text area that scrolls inside a panel (the prompter, the transcript).
namespace SlimScrollBar {
void apply(QAbstractScrollArea& area);
} // namespace SlimScrollBar

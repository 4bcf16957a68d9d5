#pragma once

class QAbstractScrollArea;

// Scroll indicators of the kit: a thin rounded handle in Palette::textSecondary on no track,
// without arrow buttons, in place of the style's full scroll bar. Set on each list or text
// area that scrolls inside a panel or a sheet (the prompter, the transcript, the wizard's
// steps). Set after the area's scroll bar policies: a bar that is always off is left alone.
namespace SlimScrollBar {
void apply(QAbstractScrollArea& area);
} // namespace SlimScrollBar

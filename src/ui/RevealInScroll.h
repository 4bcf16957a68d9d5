#pragma once

class QWidget;

// Brings a widget that just appeared (an editor opened in place of a list, a note field) into
// the view of the scroll area that holds it: once the code that showed it has returned, the
// content is laid out at once (not a turn per level later) and scrolled just far enough to
// show the whole widget. A widget taller than the view shows from its top. Nothing happens
// outside a scroll area, or when the widget is gone or hidden by then.
namespace RevealInScroll {
void later(QWidget& widget);
} // namespace RevealInScroll

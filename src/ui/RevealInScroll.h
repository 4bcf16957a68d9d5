#pragma once

class QWidget;

// Brings a widget that just appeared (an editor opened in place of a list, a note field) into
// the view of the scroll area that holds it, once the layout has placed it. A widget taller
// than the view shows from its top. Nothing happens outside a scroll area, or when the widget
// is gone by then.
namespace RevealInScroll {
void later(QWidget& widget);
} // namespace RevealInScroll

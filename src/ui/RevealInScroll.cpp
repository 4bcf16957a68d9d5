#include "ui/RevealInScroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

// Places the content as it is now, not as the queued layout requests will once they have
// travelled up (one event-loop turn per level): each layout from the widget up to the
// content, then the scroll area, which sizes the content and its scroll bar.
void layOutNow(QScrollArea& scroll, QWidget& target) {
    for (QWidget* up = &target; up && up != scroll.viewport(); up = up->parentWidget())
        if (QLayout* layout = up->layout())
            layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(&scroll, &request);
}

void reveal(QScrollArea& scroll, QWidget& target) {
    layOutNow(scroll, target);
    QWidget* content = scroll.widget();
    QScrollBar* bar = scroll.verticalScrollBar();
    const int top = target.mapTo(content, QPoint(0, 0)).y();
    const int bottom = top + target.height();
    const int viewTop = bar->value();
    const int viewHeight = scroll.viewport()->height();
    // Taller than the view: its top, where reading starts.
    if (bottom - top > viewHeight || top < viewTop)
        bar->setValue(top);
    else if (bottom > viewTop + viewHeight)
        bar->setValue(bottom - viewHeight);
}

} // namespace

void RevealInScroll::later(QWidget& widget) {
    // After the code that showed it has finished, inside a scroll area by then (a step made
    // with its editor open is placed in the sheet after it is made).
    QTimer::singleShot(0, &widget, [target = QPointer(&widget)] {
        if (!target || !target->isVisible())
            return;
        for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                if (scroll->widget() && scroll->widget()->isAncestorOf(target))
                    reveal(*scroll, *target);
                return;
            }
        }
    });
}

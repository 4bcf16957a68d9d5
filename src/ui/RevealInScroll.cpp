#include "ui/RevealInScroll.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

void RevealInScroll::later(QWidget& widget) {
    // A zero-time timer runs after the pending layout requests, which place the widget.
    QTimer::singleShot(0, &widget, [target = QPointer(&widget)] {
        if (!target)
            return;
        for (QWidget* up = target->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                if (scroll->widget() && scroll->widget()->isAncestorOf(target))
                    scroll->ensureWidgetVisible(target, 0, 0);
                return;
            }
        }
    });
}

/*
 * Lists an id in m_dismissing only while the base class dismisses it.
 */
#include "app/ShellWindows.h"

void ShellWindows::dismiss(const QString& id) {
    m_dismissing << id;
    Windows::dismiss(id);
    m_dismissing.removeOne(id);
}

#pragma once

#include "ui/Windows.h"

// The application's scenes, telling a window the program closes (a view dismissing its scene,
// as home does when the panel takes over) from one the user closes (the window's close button,
// Alt+F4).
class ShellWindows : public Windows {
    Q_OBJECT

public:
    using Windows::Windows;

    void dismiss(const QString& id) override;
    // The program is closing this scene's window right now.
    bool isDismissing(const QString& id) const { return m_dismissing.contains(id); }

private:
    QStringList m_dismissing;
};

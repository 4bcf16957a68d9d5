#pragma once

#include <QMainWindow>

class ShellCommands;

// The home window (scene "home"): the application's menu bar over the home view.
class HomeWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize{760, 520};
    static constexpr QSize defaultSize{900, 640};

    // Takes content over.
    HomeWindow(QWidget* content, ShellCommands& commands, QWidget* parent = nullptr);

Q_SIGNALS:
    // The window has closed, whoever closed it.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

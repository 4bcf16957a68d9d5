#include "app/HomeWindow.h"

#include "app/ShellCommands.h"

#include <QCloseEvent>
#include <QMenuBar>

HomeWindow::HomeWindow(QWidget* content, ShellCommands& commands, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("homeWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    // The menu bar first: content that takes the frame away (the sign-in screen) hides it.
    commands.fillMenuBar(menuBar(), this);
    setCentralWidget(content);
    content->setMinimumSize(minimumContentSize);
    commands.attach(this);
    resize(defaultSize);
}

void HomeWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

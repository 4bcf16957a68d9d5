#include "app/HomeWindow.h"

#include "app/ShellCommands.h"

#include <QCloseEvent>
#include <QMenuBar>

HomeWindow::HomeWindow(QWidget* content, ShellCommands& commands, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("homeWindow"));
    setWindowTitle(QStringLiteral("Kestrova"));
    setCentralWidget(content);
    content->setMinimumSize(minimumContentSize);
    commands.fillMenuBar(menuBar(), this);
    commands.attach(this);
    resize(defaultSize);
}

void HomeWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        Q_EMIT closed();
}

#include "app/DeferredQuit.h"
#include "app/KestrovaApp.h"
#include "app/LinkInbox.h"
#include "platform/AppVersion.h"
#include "platform/Defaults.h"
#include "platform/SingleInstance.h"
#include "ui/AppStyle.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setApplicationVersion(appVersion());
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));

    // Before anything touches the user's data: a second start hands its arguments (a link)
    // to the running program and ends.
    SingleInstance instance;
    const SingleInstance::Claim claim = instance.claim(app.arguments());
    if (claim == SingleInstance::Claim::handedOver)
        return 0;
    AppStyle::apply(app);
    if (claim == SingleInstance::Claim::tooLong) {
        QMessageBox::warning(
            nullptr, QStringLiteral("Link not opened"),
            QStringLiteral("Kestrova can't open that link: it is longer than %1 KB, more than "
                           "any Kestrova link.")
                .arg(SingleInstance::maximumMessageBytes / 1024));
        return 1;
    }
    if (claim == SingleInstance::Claim::unanswered) {
        // It runs: a second program would share the drafts and the session files with it.
        QMessageBox::warning(
            nullptr, QStringLiteral("Kestrova is busy"),
            QStringLiteral("Kestrova is running but did not answer, so nothing was opened here. "
                           "Switch to its window and try again in a moment; if it does not "
                           "respond, quit it and start Kestrova again."));
        return 1;
    }
    if (claim == SingleInstance::Claim::refused) {
        // Two programs would share the drafts and the session files.
        QMessageBox::critical(
            nullptr, QStringLiteral("Kestrova can't start"),
            QStringLiteral("Kestrova could not make sure that it runs only once. Check that "
                           "your runtime folder (XDG_RUNTIME_DIR) and the folder %1 are yours "
                           "alone, then start Kestrova again.")
                .arg(QFileInfo(Defaults::filePath()).path()));
        return 1;
    }
    Defaults::setWriteFailureHandler([] {
        auto* box =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Settings not saved"),
                            QStringLiteral("Kestrova could not store your settings or the new-session "
                                           "draft in %1. Changes last until Kestrova quits. Check that the "
                                           "file can be written.")
                                .arg(Defaults::filePath()));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });

    KestrovaApp kestrova;
    LinkInbox& links = LinkInbox::shared();
    QObject::connect(
        &instance, &SingleInstance::argumentsReceived, &links,
        [&links](const QStringList& arguments) { links.receive(arguments, LinkInbox::From::laterStart); });
    QObject::connect(&links, &LinkInbox::activationRequested, &kestrova, &KestrovaApp::bringForward);
    // A start while this program quits (waiting for the session's save, or the store's writes
    // after the window has gone) is the next running program, not a hand-over that is lost.
    QObject::connect(&kestrova.quit(), &DeferredQuit::quitting, &instance, &SingleInstance::letGo);
    links.receive(app.arguments(), LinkInbox::From::thisStart);
    kestrova.show();
    return app.exec();
}

/*
 * Turns the result of a finished update check into one message box, testing for an error first,
 * then for a newer version, and otherwise reporting that the program is up to date.
 */
#include "app/UpdateDialog.h"

#include "platform/WebLink.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

QObject* showUpdateResult(const UpdateChecker::Result& result) {
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setTextFormat(Qt::PlainText);
    if (result.error) {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Couldn't check for updates."));
        box->setInformativeText(*result.error);
        box->addButton(QMessageBox::Ok);
    } else if (result.updateAvailable) {
        box->setIcon(QMessageBox::Information);
        // The version is dereferenced without a test, so a result with updateAvailable set must
        // also carry latest.
        box->setText(QStringLiteral("Kestrova %1 is available.").arg(result.latest->toString()));
        box->setInformativeText(
            QStringLiteral("You have version %1. Download the new version from the Kestrova "
                           "website.")
                .arg(QCoreApplication::applicationVersion()));
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        // Copied because the click comes after this function has returned, when the caller's
        // result may be gone.
        const QUrl page = result.downloadPage;
        QObject::connect(open, &QPushButton::clicked, [page] {
            // For an address that fails this test the click only closes the box.
            if (isWebLink(page))
                QDesktopServices::openUrl(page);
        });
    } else {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date."));
        box->setInformativeText(
            QStringLiteral("Kestrova %1 is the newest version.").arg(QCoreApplication::applicationVersion()));
        box->addButton(QMessageBox::Ok);
    }
    // Returns at once, so the box must be on the heap; the pointer handed back dangles after the
    // user closes it.
    box->open();
    return box;
}

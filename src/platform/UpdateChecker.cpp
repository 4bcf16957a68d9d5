#include "platform/UpdateChecker.h"

#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Publish.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>

UpdateChecker::UpdateChecker(QUrl feed, QString currentVersion, Delegate* delegate, QObject* parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_current(QVersionNumber::fromString(currentVersion))
    , m_delegate(delegate)
    , m_presenter(&UpdateChecker::presentWithDialog) {}

bool UpdateChecker::automaticallyChecksForUpdates() const {
    return Defaults::boolean(QStringLiteral("updates.automaticChecks"), true);
}

void UpdateChecker::checkForUpdates() {
    run(CheckKind::userInitiated);
}

void UpdateChecker::checkInBackground() {
    run(CheckKind::background);
}

void UpdateChecker::setCanCheck(bool value) {
    publish(this, m_canCheck, value, &UpdateChecker::canCheckForUpdatesChanged);
}

void UpdateChecker::run(CheckKind kind) {
    Result result;
    result.kind = kind;
    if (m_delegate) {
        try {
            m_delegate->mayPerformUpdateCheck(kind);
        } catch (const Refusal& refusal) {
            klog("updates: check refused: %s", qUtf8Printable(refusal.description()));
            result.refused = true;
            result.error = refusal.description();
            Q_EMIT checkFinished(result);
            return;
        }
    }
    if (!m_canCheck)
        return;
    Q_EMIT checkStarted(kind);
    if (!Network::isSecureOrLoopback(m_feed)) {
        result.error = QStringLiteral("The update feed must use https.");
        Q_EMIT checkFinished(result);
        if (kind == CheckKind::userInitiated && m_presenter)
            m_presenter(result);
        return;
    }
    setCanCheck(false);
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = Network::manager().get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, result]() mutable {
        reply->deleteLater();
        setCanCheck(true);
        const int status = Network::httpStatus(*reply);
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        const QString version = doc.object().value(QStringLiteral("version")).toString();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            result.error = reply->error() != QNetworkReply::NoError
                               ? reply->errorString()
                               : QStringLiteral("Server error %1.").arg(status);
        } else if (version.isEmpty()) {
            result.error = QStringLiteral("The update feed could not be read.");
        } else {
            result.latest = QVersionNumber::fromString(version);
            result.updateAvailable = *result.latest > m_current;
            const QUrl page(doc.object().value(QStringLiteral("url")).toString());
            // Only ever offer a secure page; otherwise the known download page.
            result.downloadPage = page.isValid() && page.scheme() == QLatin1String("https")
                                      ? page
                                      : QUrl(Constants::downloadPage);
        }
        if (result.error)
            klog("updates: check failed: %s", qUtf8Printable(*result.error));
        Q_EMIT checkFinished(result);
        const bool show = result.kind == CheckKind::userInitiated || result.updateAvailable;
        if (show && m_presenter)
            m_presenter(result);
    });
}

void UpdateChecker::presentWithDialog(const Result& result) {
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
        box->setText(QStringLiteral("Kestrova %1 is available.").arg(result.latest->toString()));
        box->setInformativeText(
            QStringLiteral("You have version %1. Download the new version from the Kestrova "
                           "website.")
                .arg(QCoreApplication::applicationVersion()));
        QPushButton* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        const QUrl page = result.downloadPage;
        QObject::connect(open, &QPushButton::clicked, [page] { QDesktopServices::openUrl(page); });
    } else {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date."));
        box->setInformativeText(
            QStringLiteral("Kestrova %1 is the newest version.").arg(QCoreApplication::applicationVersion()));
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

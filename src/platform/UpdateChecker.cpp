/*
 * Fetches a small JSON feed, compares its version with the running one and announces the outcome
 * by signals. Both kinds of check go through run(), which asks the delegate, lets one request run
 * at a time and reads the reply up to a size limit. m_running holds the kind of the check under
 * way and is empty otherwise. Refusals, errors and results all end in finish(), which decides
 * whether the user is shown anything.
 */
#include "platform/UpdateChecker.h"

#include "platform/Constants.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Network.h"
#include "platform/Publish.h"
#include "platform/ReplyReader.h"
#include "platform/WebLink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

UpdateChecker::UpdateChecker(QUrl feed, QString currentVersion, Delegate* delegate, QObject* parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_current(QVersionNumber::fromString(currentVersion))
    , m_delegate(delegate) {}

bool UpdateChecker::automaticallyChecksForUpdates() const {
    // Automatic checks are on until the setting says otherwise.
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
            // The delegate refuses by throwing. It is asked before m_running is looked at, so a
            // refused user check does not take over a background one; it ends with checkFinished()
            // without a checkStarted().
            m_delegate->mayPerformUpdateCheck(kind);
        } catch (const Refusal& refusal) {
            klog("updates: check refused: %s", qUtf8Printable(refusal.description()));
            result.refused = true;
            result.error = refusal.description();
            finish(result);
            return;
        }
    }
    if (m_running) {
        // A check the user asked for is never dropped: it takes over the one under way,
        // whose outcome is then theirs to see.
        if (kind == CheckKind::userInitiated && *m_running != kind) {
            klog("updates: the check under way is now the user's");
            m_running = kind;
        }
        return;
    }
    Q_EMIT checkStarted(kind);
    if (!Network::isSecureOrLoopback(m_feed)) {
        // Ends before m_running and canCheck are touched, so there is nothing to undo.
        result.error = QStringLiteral("The update feed must use https.");
        finish(result);
        return;
    }
    m_running = kind;
    setCanCheck(false);
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(30000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // A feed is a few hundred bytes; an endless or huge reply would otherwise be buffered
    // whole, and an automatic check can run during an interview.
    auto* reader = new ReplyReader(Network::manager().get(request), maximumFeedBytes, this);
    connect(reader, &ReplyReader::ended, this, [this, reader, result]() mutable {
        reader->deleteLater();
        // Read now and not at the start, since a user's check may have taken over a background one
        // meanwhile; it must be read before the reset below empties it.
        result.kind = m_running.value_or(result.kind);
        m_running.reset();
        setCanCheck(true);
        const QNetworkReply* reply = reader->reply();
        const QJsonDocument doc = QJsonDocument::fromJson(reader->takeBody());
        const QString version = doc.object().value(QStringLiteral("version")).toString();
        // The first cause that fits names the error. A 404 page that is not JSON also has an empty
        // version, but is reported as "Server error 404." because the status is tested earlier.
        if (reader->isTooLong()) {
            result.error = QStringLiteral("The update feed could not be read.");
        } else if (reader->isOutOfTime()) {
            result.error = reader->outOfTimeError().description();
        } else if (Network::isTransportFailure(reply->error())) {
            result.error = Network::transportError(*reply).description();
        } else if (const int status = Network::httpStatus(*reply); status != 200) {
            result.error = QStringLiteral("Server error %1.").arg(status);
        } else if (version.isEmpty()) {
            result.error = QStringLiteral("The update feed could not be read.");
        } else {
            result.latest = QVersionNumber::fromString(version);
            // Compared number by number, so 1.10 is newer than 1.9; an equal version is no update.
            result.updateAvailable = *result.latest > m_current;
            const QUrl page(doc.object().value(QStringLiteral("url")).toString());
            // Only ever offer a secure page; otherwise the known download page.
            result.downloadPage = isWebLink(page) && page.scheme() == QLatin1String("https")
                                      ? page
                                      : QUrl(Constants::downloadPage);
        }
        if (result.error)
            klog("updates: check failed: %s", qUtf8Printable(*result.error));
        finish(result);
    });
}

// Every outcome sends checkFinished(). A background check that fails or finds nothing new stops
// there, while a user's check is shown whatever came of it, errors included.
void UpdateChecker::finish(const Result& result) {
    Q_EMIT checkFinished(result);
    // A refused check never ran: there is nothing to show.
    if (!result.refused && (result.kind == CheckKind::userInitiated || result.updateAvailable))
        Q_EMIT resultForUser(result);
}

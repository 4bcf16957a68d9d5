#pragma once

#include "model/Error.h"

#include <QObject>
#include <QUrl>
#include <QVersionNumber>
#include <optional>

// Our software-update component: it reads an HTTPS version feed, compares the feed's
// version with the running one and, when a newer one exists, names its download page. It
// never downloads or installs anything by itself, and shows nothing: it reports through its
// signals, and the application shows what resultForUser() hands it.
//
// The feed is a JSON object: {"version": "1.4.0", "url": "https://…/download"}.
class UpdateChecker : public QObject {
    Q_OBJECT
    // False while a check runs.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    enum class CheckKind { userInitiated, background, probe };

    // A check refused by the delegate.
    class Refusal : public Error {
    public:
        Refusal(QString domain, int code, QString text)
            : m_domain(std::move(domain))
            , m_code(code)
            , m_text(std::move(text)) {}
        QString domain() const { return m_domain; }
        int code() const { return m_code; }
        QString description() const override { return m_text; }

    private:
        QString m_domain;
        int m_code;
        QString m_text;
    };

    // Asked before every check; throws a Refusal to refuse it.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void mayPerformUpdateCheck(CheckKind kind) = 0;
    };

    struct Result {
        CheckKind kind = CheckKind::background;
        bool refused = false;
        std::optional<QString> error;         // the check failed
        std::optional<QVersionNumber> latest; // the feed's version
        QUrl downloadPage;                    // where a newer version can be had
        bool updateAvailable = false;
    };

    // The longest feed reply read; a longer one fails the check as unreadable.
    static constexpr qint64 maximumFeedBytes = 64 * 1024;

    UpdateChecker(QUrl feed, QString currentVersion, Delegate* delegate, QObject* parent = nullptr);

    bool canCheckForUpdates() const { return m_canCheck; }
    // The user's "check automatically" choice ("updates.automaticChecks", on unless turned off).
    bool automaticallyChecksForUpdates() const;

    // User-initiated: the outcome is always for the user. While a check runs, this one
    // takes it over rather than start another.
    void checkForUpdates();
    // Scheduled: only a newer version is for the user. Dropped while a check runs.
    void checkInBackground();

    void setFeed(QUrl feed) { m_feed = std::move(feed); }
    // The kind of the check under way; absent while none runs.
    std::optional<CheckKind> runningKind() const { return m_running; }

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void checkStarted(UpdateChecker::CheckKind kind);
    void checkFinished(const UpdateChecker::Result& result);
    // A finished check whose outcome the user should see: every user-initiated check that
    // ran, and a background check that found a newer version. Follows checkFinished.
    void resultForUser(const UpdateChecker::Result& result);

private:
    void run(CheckKind kind);
    void setCanCheck(bool value);
    void finish(const Result& result);

    QUrl m_feed;
    QVersionNumber m_current;
    Delegate* m_delegate;
    bool m_canCheck = true;
    // The kind of the check under way; the user's once they asked during it.
    std::optional<CheckKind> m_running;
};

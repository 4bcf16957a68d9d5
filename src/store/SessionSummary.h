#pragma once

#include "model/SavedSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// What the store keeps in memory of one saved session: what the sessions list shows and
// what the account sync decides on, a few hundred bytes however long the interview was.
// The whole session (transcript, answers, debrief) stays in its file; SessionStore::read
// brings it back when it is shown, reported or uploaded.
struct SessionSummary {
    QUuid id;
    QDateTime startedAt;
    QDateTime endedAt;
    // The owner's e-mail address in lower case; absent until an account claims the session.
    std::optional<QString> account;
    // The kind it ran as; absent for a session saved without its setup.
    std::optional<SessionSetup::Kind> kind;
    // SavedSession::title().
    QString title;
    qsizetype answerCount = 0;
    // A digest of the file's bytes: two summaries of one session differ when anything in
    // it changed, also what the summary leaves out (its debrief, a turn).
    size_t content = 0;

    // The summary of a session read from those bytes.
    static SessionSummary of(const SavedSession& session, const QByteArray& bytes);
    // The summary of a session in memory (its content digest from its file form).
    static SessionSummary of(const SavedSession& session);
    // The summary of a session whose file is being written, for listing it before the file
    // holds it, without encoding it: the times as the file keeps them (whole seconds) and
    // the content digest of no bytes, so that the summary read from the file once it is
    // written differs, and tells that the file now holds the session.
    static SessionSummary unwritten(const SavedSession& session);

    bool isMock() const { return kind == SessionSetup::Kind::mock; }
    // Whether the account (an e-mail address in lower case) owns it.
    bool belongsTo(const QString& email) const { return account && *account == email; }

    bool operator==(const SessionSummary& other) const = default;
};

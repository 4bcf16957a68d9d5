#pragma once

#include "model/Speaker.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// One piece of the running transcript: a speaker's turn as the transcriber last reported it.
// While the turn goes on, each new text of the speaker replaces `text` (it is never an
// increment); once the turn has ended the segment is final and never changes again.
struct Segment {
    // Random, made when the segment is created; identifies the segment.
    QUuid id;
    Speaker speaker = Speaker::them;
    QString text;
    bool isFinal = false;
    // When the segment was created.
    QDateTime startedAt;
    // When its text last changed; equal to startedAt at creation.
    QDateTime updatedAt;

    // A new open segment with a new id, created at `at`.
    static Segment make(Speaker speaker, const QString& text, const QDateTime& at, bool isFinal = false);

    bool operator==(const Segment& other) const;
    bool operator!=(const Segment& other) const { return !(*this == other); }
};

// The position of the segment with this id, searched from the end (the open segments are
// the newest); -1 when there is none.
qsizetype indexOfSegment(const QList<Segment>& segments, const QUuid& id);

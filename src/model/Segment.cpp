/*
 * Creates transcript segments, compares them and finds them by id.
 */
#include "model/Segment.h"

Segment Segment::make(Speaker speaker, const QString& text, const QDateTime& at, bool isFinal) {
    Segment segment;
    segment.id = QUuid::createUuid();
    segment.speaker = speaker;
    segment.text = text;
    segment.isFinal = isFinal;
    segment.startedAt = at;
    // Both times start equal; whoever changes the text later has to move updatedAt.
    segment.updatedAt = at;
    return segment;
}

bool Segment::operator==(const Segment& other) const {
    return id == other.id && speaker == other.speaker && text == other.text && isFinal == other.isFinal &&
           startedAt == other.startedAt && updatedAt == other.updatedAt;
}

qsizetype indexOfSegment(const QList<Segment>& segments, const QUuid& id) {
    // The index is signed: an empty list starts at -1, skips the loop and gives -1.
    for (qsizetype i = segments.size() - 1; i >= 0; --i)
        if (segments.at(i).id == id)
            return i;
    return -1;
}

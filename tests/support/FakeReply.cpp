/*
 * Builds descriptions of replies; nothing is sent here. Each static function picks a kind and
 * fills the fields that kind needs, and the modifiers change the reply in place and return it so
 * that calls can be chained. FakeConnection, a friend class, has access to the private fields.
 */
#include "FakeReply.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
// QJsonDocument holds only objects and arrays; a bare value is written inside an array
// and taken out again.
QByteArray compactJson(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the enclosing brackets: the number 5 is written as [5], three bytes, and the middle
    // one remains.
    return wrapped.mid(1, wrapped.size() - 2);
}
} // namespace

FakeReply FakeReply::json(int status, const QJsonValue& body) {
    FakeReply reply(Kind::Body, status);
    reply.m_body = compactJson(body);
    reply.m_contentType = "application/json";
    return reply;
}

FakeReply FakeReply::raw(int status, QByteArray body, QByteArray contentType) {
    FakeReply reply(Kind::Body, status);
    reply.m_body = std::move(body);
    reply.m_contentType = std::move(contentType);
    return reply;
}

FakeReply FakeReply::empty(int status) {
    FakeReply reply(Kind::Body, status);
    // Sets a bodiless reply apart from a raw() reply whose body happens to be empty.
    reply.m_hasBody = false;
    return reply;
}

FakeReply FakeReply::stream(std::shared_ptr<FakeStream> stream, int status, QByteArray contentType) {
    FakeReply reply(Kind::Stream, status);
    reply.m_stream = std::move(stream);
    reply.m_contentType = std::move(contentType);
    return reply;
}

FakeReply FakeReply::never() {
    // The status is 0 because no status line goes with this kind; handler() and wire() use 0 in
    // the same way.
    return FakeReply(Kind::Never, 0);
}

FakeReply FakeReply::dropMidBody(int status, QByteArray partialBody) {
    FakeReply reply(Kind::DropMidBody, status);
    reply.m_body = std::move(partialBody);
    reply.m_contentType = "application/json";
    return reply;
}

FakeReply FakeReply::handler(std::function<FakeReply(const FakeRequest&)> fn) {
    FakeReply reply(Kind::Handler, 0);
    reply.m_handler = std::move(fn);
    return reply;
}

FakeReply FakeReply::wire(QByteArray bytes) {
    FakeReply reply(Kind::Wire, 0);
    reply.m_body = std::move(bytes);
    return reply;
}

FakeReply& FakeReply::delayed(int ms) {
    // A negative delay counts as none.
    m_delayMs = std::max(ms, 0);
    return *this;
}

FakeReply& FakeReply::withHeader(QByteArray name, QByteArray value) {
    // Appends without looking for the same name, so calling it twice with one name keeps both
    // entries in order.
    m_headers.append({std::move(name), std::move(value)});
    return *this;
}

FakeReply& FakeReply::chunked(int chunkSize) {
    m_chunked = true;
    // Negative sizes become 0, which means one piece.
    m_chunkSize = std::max(chunkSize, 0);
    return *this;
}

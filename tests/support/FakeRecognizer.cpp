/*
 * Keeps speech requests as plain records instead of recognising anything. Starting a task marks
 * its request as started, stores the handler in it and adds it to a list guarded by a mutex; the
 * position in that list is the index a test later uses. The partial, final and error calls go
 * through one delivery path that looks the request up and runs its handler in the caller's thread.
 */
#include "FakeRecognizer.h"

namespace {
struct FakeTask final : RecognitionTask {
    explicit FakeTask(std::shared_ptr<FakeRecognizer::Request> request)
        : request(std::move(request)) {}
    // Finishing only sets a flag on the shared request; no result reaches the handler until the
    // test delivers one.
    void finish() override { request->finished = true; }
    std::shared_ptr<FakeRecognizer::Request> request;
};
} // namespace

void FakeRecognizer::Request::append(const AudioBuffer&) {
    // Buffers that arrive after endAudio() are not counted.
    if (!ended)
        ++buffers;
}

std::shared_ptr<RecognitionRequest> FakeRecognizer::makeRequest() {
    return std::make_shared<Request>();
}

std::shared_ptr<RecognitionTask>
FakeRecognizer::recognitionTask(const std::shared_ptr<RecognitionRequest>& request, Handler handler) {
    // The unchecked cast requires a request that came from makeRequest().
    auto own = std::static_pointer_cast<Request>(request);
    own->started = true;
    own->handler = std::move(handler);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(own);
    }
    return std::make_shared<FakeTask>(own);
}

int FakeRecognizer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

std::shared_ptr<FakeRecognizer::Request> FakeRecognizer::request(int index) const {
    std::lock_guard lock(m_mutex);
    // An index of -1, which latest() passes while the list is empty, gives null here.
    if (index < 0 || index >= int(m_requests.size()))
        return nullptr;
    return m_requests[std::size_t(index)];
}

void FakeRecognizer::deliver(int index, const std::optional<RecognitionResult>& result,
                             const std::optional<RecognitionError>& error) const {
    // The lookup releases the mutex before the handler runs, so a handler may start another task
    // without deadlocking.
    auto target = request(index);
    if (target && target->handler)
        target->handler(result, error);
}

void FakeRecognizer::partial(int index, const QString& text) const {
    deliver(index, RecognitionResult{text, false}, std::nullopt);
}

void FakeRecognizer::final(int index, const QString& text) const {
    deliver(index, RecognitionResult{text, true}, std::nullopt);
}

void FakeRecognizer::error(int index, const QString& domain, int code, const QString& description) const {
    deliver(index, std::nullopt, RecognitionError{domain, code, description});
}

#pragma once

#include "platform/SpeechRecognizer.h"

#include <memory>
#include <mutex>
#include <vector>

// A scripted per-turn recognizer for transcriber tests, with an optional server mode. Every
// request and task is kept; the test delivers results and errors to a request's handler on
// the test thread.
class FakeRecognizer final : public SpeechRecognizer {
public:
    struct Request final : RecognitionRequest {
        void setRequiresOnDeviceRecognition(bool onDevice) override { this->onDevice = onDevice; }
        bool requiresOnDeviceRecognition() const override { return onDevice; }
        void append(const AudioBuffer& buffer) override;
        void endAudio() override { ended = true; }

        bool onDevice = false;
        bool ended = false;
        int buffers = 0;
        bool started = false;
        bool finished = false; // the task was asked to finish
        SpeechRecognizer::Handler handler;
    };

    FakeRecognizer(bool onDevice = true, bool server = true)
        : m_onDevice(onDevice)
        , m_server(server) {}

    bool supportsOnDeviceRecognition() const override { return m_onDevice; }
    bool supportsServerRecognition() const override { return m_server; }
    std::shared_ptr<RecognitionRequest> makeRequest() override;
    std::shared_ptr<RecognitionTask> recognitionTask(const std::shared_ptr<RecognitionRequest>& request,
                                                     Handler handler) override;

    // Requests whose task has started, oldest first.
    int requestCount() const;
    std::shared_ptr<Request> request(int index) const;
    std::shared_ptr<Request> latest() const { return request(requestCount() - 1); }

    void partial(int index, const QString& text) const;
    void final(int index, const QString& text) const;
    void error(int index, const QString& domain, int code, const QString& description) const;

private:
    void deliver(int index, const std::optional<RecognitionResult>& result,
                 const std::optional<RecognitionError>& error) const;

    bool m_onDevice;
    bool m_server;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Request>> m_requests;
};

#pragma once

#include "FakeCapture.h"

#include "engine/SessionPlatform.h"

// A session's machine for the benchmarks and tests that run the real transcribers: stand-in
// captures the driver plays, every permission granted, and the analyzer available. The
// driver says how its transcribers are made.
class StandInPlatform : public SessionPlatform {
public:
    CaptureSource& callCapture() override { return call; }
    CaptureSource& microphone() override { return mic; }
    QCoro::Task<bool> isGranted(Permissions::Kind) override { co_return true; }
    QCoro::Task<QList<Permissions::Kind>> missing() override { co_return QList<Permissions::Kind>(); }
    QCoro::Task<Permissions::Outcome> request(Permissions::Kind) override {
        co_return Permissions::Outcome{true};
    }
    bool openSettings(Permissions::Kind) override { return false; }
    bool canOpenSettings(Permissions::Kind) const override { return false; }
    bool isAnalyzerAvailable() const override { return true; }
    std::shared_ptr<LiveTranscriber> makeRecognizer(Speaker, const QString&) override { return nullptr; }

    FakeCapture call;
    FakeCapture mic;
};

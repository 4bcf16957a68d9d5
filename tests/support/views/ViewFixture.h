#pragma once

#include "FakeClock.h"
#include "FakeSessionPlatform.h"
#include "ServiceFixture.h"

#include <QString>
#include <memory>

class Coach;
class LibraryStore;
class SessionModel;

// The engine objects a view is built with in a test: a fake clock, the fake service with a
// signed-in account, a library store of the test's own, and the session engine on a fake
// session platform (fake captures and transcribers, fake question voice). Everything runs
// offscreen, in the test's own folders.
//
// Make it in init() and drop it in cleanup(); it resets the settings and files of the test
// program first. It also makes the test function fail on any Qt warning that a view test does
// not expect (ViewTest::failOnUnexpectedWarnings).
class ViewFixture {
public:
    explicit ViewFixture(const QString& email = QStringLiteral("ada@example.com"));
    ~ViewFixture();

    FakeClock& clock() { return *m_clock; }
    ServiceFixture& services() { return *m_services; }
    FakeService& service() { return m_services->service(); }
    LibraryStore& library() { return *m_library; }
    SessionModel& session() { return *m_session; }
    Coach& coach();
    FakeSessionPlatform& platform() { return *m_platform; }

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<ServiceFixture> m_services;
    std::unique_ptr<LibraryStore> m_library;
    std::unique_ptr<SessionModel> m_session;
    FakeSessionPlatform* m_platform = nullptr;
};

/*
 * Builds the objects under a view from the clock up to the session, after the test environment is
 * reset, and takes them down in reverse.
 */
#include "ViewFixture.h"

#include "FakeClipPlayer.h"
#include "FakeSpeechSynthesizer.h"
#include "SessionModelTestSeam.h"
#include "TestEnv.h"
#include "ViewTest.h"
#include "engine/QuestionSpeaker.h"
#include "engine/SessionModel.h"
#include "service/LibraryStore.h"

ViewFixture::ViewFixture(const QString& email) {
    ViewTest::failOnUnexpectedWarnings();
    TestEnv::reset();
    m_clock = std::make_unique<FakeClock>();
    m_services = std::make_unique<ServiceFixture>();
    // An empty email skips the sign-in, for tests that start without an account.
    if (!email.isEmpty())
        m_services->signIn(email);
    m_library = std::make_unique<LibraryStore>();
    auto platform = std::make_unique<FakeSessionPlatform>();
    // The session takes ownership on the next line, so this plain pointer is good only while the
    // session lives.
    m_platform = platform.get();
    m_session = std::make_unique<SessionModel>(std::move(platform));
    SessionModelTestSeam(*m_session)
        .questionSpeaker()
        .setOutputs(std::make_unique<FakeClipPlayer>(), std::make_unique<FakeSpeechSynthesizer>());
}

ViewFixture::~ViewFixture() {
    m_session.reset();
    m_library.reset();
    m_services.reset();
    m_clock.reset();
}

Coach& ViewFixture::coach() {
    return m_session->coach();
}

/*
 * Turns exceptions into display text, using an Error's own description where there is one.
 */
#include "model/Error.h"

const char* Error::what() const noexcept {
    // Kept in a member so the returned pointer outlives this call; the next what() replaces the
    // bytes.
    m_what = description().toUtf8();
    return m_what.constData();
}

QString describe(const std::exception& e) {
    if (auto* error = dynamic_cast<const Error*>(&e))
        return error->description();
    return QString::fromUtf8(e.what());
}

QString describe(std::exception_ptr e) {
    if (!e)
        return {};
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& error) {
        return describe(error);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

/*
 * Rethrows a stored failure to learn its type, then passes it to the handler or, without a handler
 * or a living context, to the log.
 */
#include "platform/Detach.h"

#include "model/Error.h"
#include "platform/Log.h"

#include <stdexcept>

namespace detach_detail {

namespace {
void handle(const std::exception& error, const QPointer<QObject>& context,
            const DetachErrorHandler& onError) {
    if (!onError || !context) {
        klog("task failed: %s", qUtf8Printable(describe(error)));
        return;
    }
    try {
        // The reference may not outlive this call, so a handler must copy what it keeps.
        onError(error);
    } catch (...) {
        // Nobody awaits the handler either.
        klog("task failed: %s; its error handler failed too: %s", qUtf8Printable(describe(error)),
             qUtf8Printable(describe(std::current_exception())));
    }
}
} // namespace

void report(std::exception_ptr failure, const QPointer<QObject>& context, const DetachErrorHandler& onError) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        handle(error, context, onError);
    } catch (...) {
        // Wrapped because the handler accepts only a std::exception.
        handle(std::runtime_error("Unknown error."), context, onError);
    }
}

} // namespace detach_detail

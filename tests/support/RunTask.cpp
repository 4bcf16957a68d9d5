/*
 * Turns a caught exception into text that is never empty, because errorOf() returns an empty text
 * for success.
 */
#include "RunTask.h"

#include "model/Error.h"

QString errorText(std::exception_ptr error) {
    const QString text = describe(error);
    return text.isEmpty() ? QStringLiteral("(an error without a description)") : text;
}

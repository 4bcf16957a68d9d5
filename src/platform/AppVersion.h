#pragma once

#include <QString>

// The application's short version string, sent as "X-App-Version"; "0.0.0" when the build
// carries none.
QString appVersion();

#include "platform/Defaults.h"

namespace {
QSettings settings() {
    return QSettings(QStringLiteral("Kestrova"), QStringLiteral("Kestrova"));
}
} // namespace

namespace Defaults {

QVariant value(const QString& key, const QVariant& fallback) {
    return settings().value(key, fallback);
}

std::optional<QString> string(const QString& key) {
    const QVariant v = settings().value(key);
    if (!v.isValid() || v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

bool boolean(const QString& key, bool fallback) {
    const QVariant v = settings().value(key);
    return v.isValid() ? v.toBool() : fallback;
}

bool contains(const QString& key) {
    return settings().contains(key);
}

void setValue(const QString& key, const QVariant& value) {
    settings().setValue(key, value);
}

void remove(const QString& key) {
    settings().remove(key);
}

void sync() {
    settings().sync();
}

} // namespace Defaults

#include "platform/RecognitionLocales.h"

#include <QDir>
#include <QFileInfo>

namespace {
RecognitionLocales* g_override = nullptr;
} // namespace

RecognitionLocales& RecognitionLocales::instance() {
    if (g_override)
        return *g_override;
    static PocketsphinxLocales real;
    return real;
}

void RecognitionLocales::setInstance(RecognitionLocales* source) {
    g_override = source;
}

PocketsphinxLocales::PocketsphinxLocales(QString modelDir)
    : m_modelDir(std::move(modelDir)) {}

bool PocketsphinxLocales::modelInstalled() const {
    const QDir dir(m_modelDir + QStringLiteral("/en-us"));
    return QFileInfo(dir.filePath(QStringLiteral("en-us/mdef"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("en-us.lm.bin"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("cmudict-en-us.dict"))).isFile();
}

QCoro::Task<bool> PocketsphinxLocales::supports(QString localeId) {
    const bool english = localeId == QLatin1String("en") || localeId.startsWith(QLatin1String("en-"));
    co_return english&& modelInstalled();
}

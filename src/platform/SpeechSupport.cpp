/*
 * Answers where the speech model lies, whether its files are there and which locales it can serve.
 * A check goes from modelDirectory() through modelFiles() to exist() and looks at the disk each
 * time, so a model installed while the program runs is found at the next call.
 */
#include "platform/SpeechSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex g_mutex;
// Read and written under g_mutex; while it is empty, the compiled-in folder applies.
QString g_override;
} // namespace

namespace SpeechSupport {

QString modelDirectory() {
    QMutexLocker lock(&g_mutex);
    if (!g_override.isEmpty())
        return g_override;
    return QStringLiteral(KESTROVA_POCKETSPHINX_MODELDIR);
}

void setModelDirectory(const QString& directory) {
    QMutexLocker lock(&g_mutex);
    g_override = directory;
}

ModelFiles modelFiles(const QString& directory) {
    const QDir dir(directory + QStringLiteral("/en-us"));
    return ModelFiles{dir.filePath(QStringLiteral("en-us")), dir.filePath(QStringLiteral("en-us.lm.bin")),
                      dir.filePath(QStringLiteral("cmudict-en-us.dict"))};
}

bool ModelFiles::exist() const {
    return QFileInfo(QDir(acousticModel).filePath(QStringLiteral("mdef"))).isFile() &&
           QFileInfo(languageModel).isFile() && QFileInfo(dictionary).isFile();
}

bool isModelInstalled() {
    return modelFiles(modelDirectory()).exist();
}

bool servesLanguage(const QString& languageCode) {
    return languageCode == QLatin1String("en");
}

std::optional<QString> supportedLocale(const QString& localeId) {
    QString id = localeId.trimmed();
    id.replace(QLatin1Char('_'), QLatin1Char('-'));
    // "en_AU" becomes "en-AU", whose first part "en" passes; "english" has no hyphen, stays whole
    // and gives none.
    if (servesLanguage(id.section(QLatin1Char('-'), 0, 0).toLower()))
        return QStringLiteral("en-US");
    return std::nullopt;
}

bool isAnalyzerAvailable() {
    return isModelInstalled();
}

bool isServerRecognitionAvailable() {
    return false;
}

} // namespace SpeechSupport

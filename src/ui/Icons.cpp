/*
 * Turns symbol names into recoloured images. A request goes from pixmap through icon to source,
 * which looks the name up in the table; the result is then tinted and kept in QPixmapCache under a
 * key made of everything the caller chose. The icon theme is set up once, on the first call of
 * icon, so callers need no set-up step of their own. An unknown name ends as a null icon or
 * pixmap, which the callers here pass on instead of failing.
 */
#include "ui/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QStandardPaths>
#include <QtGlobal>
#include <mutex>

namespace {

// The leading ":" matters beyond the resource path: icon() tells our own SVGs from theme names by
// it.
const QString ownIcons = QStringLiteral(":/kestrova/icons/");

// The one table from the designs' symbol names to what draws them. Names are freedesktop
// icon names used for what they mean, so any icon theme draws the right thing; a name
// starting with ":" is our own SVG.
const QHash<QString, QString>& table() {
    // Built on the first call and shared from then on; initialising a local static is thread-safe.
    // It reads ownIcons, so nothing should call table() before that constant has been constructed.
    static const QHash<QString, QString> map = [] {
        // Takes the bare file name: own("circle") gives ":/kestrova/icons/circle.svg".
        const auto own = [](const char* file) {
            return ownIcons + QLatin1String(file) + QStringLiteral(".svg");
        };
        // Symbol names are the keys and must be unique, but several may share an icon:
        // window.close and xmark both give window-close-symbolic.
        return QHash<QString, QString>{
            {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
            {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblem-synchronizing-symbolic")},
            {QStringLiteral("arrow.up.right.square"), own("arrow-up-right-square")},
            {QStringLiteral("bolt.fill"), own("bolt-fill")},
            {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic")},
            {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic")},
            {QStringLiteral("chevron.down"), QStringLiteral("go-down-symbolic")},
            {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
            {QStringLiteral("chevron.up"), QStringLiteral("go-up-symbolic")},
            {QStringLiteral("circle"), own("circle")},
            {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste-symbolic")},
            {QStringLiteral("exclamationmark.circle"), own("exclamationmark-circle")},
            {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("emblem-important-symbolic")},
            {QStringLiteral("face.smiling"), QStringLiteral("face-smile-symbolic")},
            {QStringLiteral("gearshape"), QStringLiteral("emblem-system-symbolic")},
            {QStringLiteral("hand.thumbsdown"), own("thumbsdown")},
            {QStringLiteral("hand.thumbsdown.fill"), own("thumbsdown-fill")},
            {QStringLiteral("hand.thumbsup"), own("thumbsup")},
            {QStringLiteral("hand.thumbsup.fill"), own("thumbsup-fill")},
            {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic")},
            {QStringLiteral("largecircle.fill.circle"), QStringLiteral("radio-checked-symbolic")},
            {QStringLiteral("leaf"), QStringLiteral("emoji-nature-symbolic")},
            {QStringLiteral("lightbulb.fill"), own("lightbulb-fill")},
            {QStringLiteral("list.bullet"), QStringLiteral("view-list-bullet-symbolic")},
            {QStringLiteral("list.number"), QStringLiteral("view-list-ordered-symbolic")},
            {QStringLiteral("person.2.wave.2"), QStringLiteral("system-users-symbolic")},
            {QStringLiteral("person.crop.circle"), own("person-circle")},
            {QStringLiteral("person.crop.circle.badge.checkmark"), own("person-circle-badge-checkmark")},
            {QStringLiteral("person.crop.circle.badge.exclamationmark"),
             own("person-circle-badge-exclamationmark")},
            {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
            {QStringLiteral("scope"), QStringLiteral("find-location-symbolic")},
            {QStringLiteral("slider.horizontal.3"), own("sliders")},
            {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-medium-symbolic")},
            {QStringLiteral("star"), QStringLiteral("starred-symbolic")},
            {QStringLiteral("text.bubble"), own("text-bubble")},
            {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
            {QStringLiteral("waveform"), own("waveform")},
            // The window buttons of windows that draw their own title area.
            {QStringLiteral("window.close"), QStringLiteral("window-close-symbolic")},
            {QStringLiteral("window.maximize"), QStringLiteral("window-maximize-symbolic")},
            {QStringLiteral("window.minimize"), QStringLiteral("window-minimize-symbolic")},
            {QStringLiteral("window.restore"), QStringLiteral("window-restore-symbolic")},
            {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        };
    }();
    return map;
}

} // namespace

// Changes QIcon's settings for the whole application, not just for this class. A theme name the
// platform has already set is kept.
void Icons::useSymbolicTheme() {
    static std::once_flag once;
    // Later calls return at once, so a theme name or search path set elsewhere afterwards isn't
    // overwritten.
    std::call_once(once, [] {
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // Without a platform theme (offscreen, or X without a desktop) Qt names no theme and
        // searches only its resources: nothing would be found.
        if (QIcon::themeName().isEmpty())
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QStringList paths = QIcon::themeSearchPaths();
        // Finds each "icons" folder that exists in the standard data locations. They are appended
        // behind the paths Qt already has, which keep their precedence, and a folder already
        // listed isn't added twice.
        const QStringList systemFolders = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
        for (const QString& folder : systemFolders)
            if (!paths.contains(folder))
                paths << folder;
        QIcon::setThemeSearchPaths(paths);
    });
}

// The warning covers only names the table lacks. A known name that neither the theme nor its
// fallback provides gives a null icon without a message from here.
QIcon Icons::icon(const QString& symbol) {
    useSymbolicTheme();
    const QString from = source(symbol);
    if (from.isEmpty()) {
        qWarning("Icons: no icon for the symbol \"%s\"", qUtf8Printable(symbol));
        return {};
    }
    if (from.startsWith(QLatin1Char(':')))
        return QIcon(from);
    return QIcon::fromTheme(from);
}

// A hit in the cache skips the theme lookup and the tinting. A null icon returns before the
// insert, so an unknown name is looked up, and warned about, on each request.
QPixmap Icons::pixmap(const QString& symbol, int px, const QColor& colour, qreal devicePixelRatio) {
    // Symbol, size, colour with its alpha, and ratio each change the image, so all four belong in
    // the key: "star" at 16 px in opaque red at ratio 2 gives "kestrova-icon:star:16:#ffff0000:2".
    // Anything new that affects the image must be added here, or callers would get each other's
    // pictures.
    const QString key = QStringLiteral("kestrova-icon:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(px)
                            .arg(colour.name(QColor::HexArgb))
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QIcon shape = icon(symbol);
    if (shape.isNull())
        return {};
    // px is in logical pixels: 16 at ratio 2 asks the icon for 32 by 32 device pixels.
    QPixmap image = tinted(shape.pixmap(QSize(px, px), devicePixelRatio), colour);
    QPixmapCache::insert(key, image);
    return image;
}

// Renders up to eight images, four sizes at two ratios, so that QIcon can pick a close match for
// the control and screen. Null images are skipped; if all are null, the result is a null icon.
QIcon Icons::tintedIcon(const QString& symbol, const QColor& colour) {
    QIcon result;
    for (int px : {12, 16, 24, 32})
        for (qreal ratio : {1.0, 2.0})
            if (QPixmap image = pixmap(symbol, px, colour, ratio); !image.isNull())
                result.addPixmap(image);
    return result;
}

QPixmap Icons::tinted(const QPixmap& image, const QColor& colour) {
    // A null pixmap can't be painted on, so it is handed back as it is.
    if (image.isNull())
        return image;
    // Pixmaps share their data until one is painted on, so the caller's image stays unchanged.
    QPixmap result = image;
    QPainter painter(&result);
    // SourceIn keeps the new colour only in proportion to the alpha already there: opaque pixels
    // take it fully, half-transparent edges at half strength, and empty ones stay empty. The
    // colour's own alpha multiplies in as well.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(result.rect(), colour);
    return result;
}

QStringList Icons::symbols() {
    QStringList names = table().keys();
    // A QHash has no fixed order; sorting gives the same list each time.
    names.sort();
    return names;
}

QString Icons::source(const QString& symbol) {
    // value() gives an empty string for a missing key, which icon() takes as "unknown".
    return table().value(symbol);
}

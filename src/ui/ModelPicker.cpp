/*
 * Turns the library's models and the selected model into menu entries and shows them as combo box
 * rows. A change of the library's models, of its default or of the selection leads to rebuild,
 * which gets the whole menu from entries and fills the item model afresh. A user's choice goes the
 * other way: onActivated emits modelChosen but leaves m_model alone, so a later rebuild returns to
 * the old row unless the owner passes the new model to setSelectedModel. The closed picker's text
 * is cut only while its style option is filled in; the rows keep their full text.
 */
#include "ui/ModelPicker.h"

#include "platform/Detach.h"
#include "ui/AppStyle.h"
#include "ui/Palette.h"

#include <QShowEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>

namespace {

// Item role of the entry's model id, which lets onActivated get from a row to its model without
// parsing the shown text.
constexpr int idRole = Qt::UserRole + 1;
// The narrowest the closed picker gets: enough for the start of a name and "…".
constexpr int narrowestText = 90;
// Also the point where entries cuts the hint off the default model's name, so a base name must not
// contain it.
const QString separator = QStringLiteral(" · ");

bool isAllDigits(const QString& piece) {
    return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isDigit(); });
}

// Reads a "claude-" id by position: the second piece is the family, and later pieces of one or two
// digits make up the version. Longer numbers and other words are dropped, so
// "claude-haiku-4-5-12345678" becomes "Claude Haiku 4.5". An id of no known form is returned
// unchanged.
QString baseName(const QString& id) {
    if (id.startsWith(QStringLiteral("claude-"))) {
        const QStringList pieces = id.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        QString family = pieces.value(1);
        if (!family.isEmpty())
            family = family.left(1).toUpper() + family.mid(1).toLower();
        QStringList version;
        for (qsizetype i = 2; i < pieces.size(); ++i)
            if (isAllDigits(pieces[i]) && pieces[i].size() < 3)
                version << pieces[i];
        QStringList parts{QStringLiteral("Claude")};
        if (!family.isEmpty())
            parts << family;
        if (!version.isEmpty())
            parts << version.join(QLatin1Char('.'));
        return parts.join(QLatin1Char(' '));
    }
    if (id.startsWith(QStringLiteral("gpt-")))
        return QStringLiteral("GPT-") + id.mid(4);
    if (id.startsWith(QStringLiteral("grok-"))) {
        // Only the first piece after the prefix is kept, so "grok-4-fast-non-reasoning" becomes
        // "Grok 4 (non-reasoning)".
        QString name =
            QStringLiteral("Grok ") + id.mid(5).split(QLatin1Char('-'), Qt::SkipEmptyParts).value(0);
        if (id.contains(QStringLiteral("non-reasoning")))
            name += QStringLiteral(" (non-reasoning)");
        return name;
    }
    return id;
}

// Hints for parts of a model id; the first that the id contains wins.
const QList<std::pair<QString, QString>>& modelTags() {
    static const QList<std::pair<QString, QString>> tags{
        {QStringLiteral("sonnet"), QStringLiteral("best answers")},
        {QStringLiteral("haiku"), QStringLiteral("fastest")},
        {QStringLiteral("opus"), QStringLiteral("most capable, slower")},
        {QStringLiteral("gpt-5-mini"), QStringLiteral("fast")},
        {QStringLiteral("non-reasoning"), QStringLiteral("fast")},
    };
    return tags;
}

} // namespace

// The library is held by reference and must outlive the picker. The closing rebuild puts in the
// default entry even while no models are loaded.
ModelPicker::ModelPicker(LibraryStore& library, QWidget* parent)
    : QComboBox(parent)
    , m_library(library) {
    setAccessibleName(QStringLiteral("Model"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(&library, &LibraryStore::modelsChanged, this, &ModelPicker::rebuild);
    connect(&library, &LibraryStore::defaultModelChanged, this, &ModelPicker::rebuild);
    connect(this, &QComboBox::activated, this, &ModelPicker::onActivated);
    rebuild();
}

void ModelPicker::setSelectedModel(const std::optional<QString>& model) {
    // An owner's changed signal may concern other parts of the setup; with the same model the menu
    // is not refilled.
    if (m_model == model && count() > 0)
        return;
    m_model = model;
    rebuild();
}

void ModelPicker::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    // Only a real opening refreshes; a window restored from the task bar does not.
    if (!event->spontaneous())
        detach(this, m_library.refreshModels());
}

const QString& ModelPicker::unavailableMark() {
    static const QString mark = QStringLiteral(" (not available)");
    return mark;
}

// The frame is what the full width leaves beside the text. A full width of 260 with 220 for text
// has a frame of 40, so the minimum is 130; a full width of 100 with the same frame stays at 100,
// as the hint never grows.
QSize ModelPicker::minimumSizeHint() const {
    const QSize whole = QComboBox::minimumSizeHint();
    QStyleOptionComboBox option;
    QComboBox::initStyleOption(&option);
    option.rect = QRect(QPoint(), whole);
    // The frame and arrow stay; the text may give way down to a short start and "…".
    const int frame = std::max(0, whole.width() - textWidth(option));
    return {std::min(whole.width(), frame + narrowestText), whole.height()};
}

int ModelPicker::textWidth(const QStyleOptionComboBox& option) const {
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the label one pixel in from each side of the field.
    int width = field.width() - 2;
    // An icon takes its own width and a gap of 4 px from the text.
    if (!option.currentIcon.isNull())
        width -= option.iconSize.width() + 4;
    return std::max(0, width);
}

// The base call must come first: textWidth needs the rect and icon it fills in. QComboBox paints
// from this option, so the cut text is what gets drawn.
void ModelPicker::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    option->currentText = fitted(option->currentText, unavailableMark(), font(), textWidth(*option));
}

QString ModelPicker::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return option.currentText;
}

// With a width of 150 and a keptEnd 90 wide, the start is elided to 60 and the end is appended
// whole. When the end alone fills the width, nothing would be left for the start, so the text is
// elided as a whole.
QString ModelPicker::fitted(const QString& text, const QString& keptEnd, const QFont& font, int width) {
    if (AppStyle::textWidth(font, text) <= width)
        return text;
    const QFontMetrics metrics(font);
    const int endWidth = AppStyle::textWidth(font, keptEnd);
    if (keptEnd.isEmpty() || !text.endsWith(keptEnd) || endWidth >= width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString start = text.chopped(keptEnd.size());
    return metrics.elidedText(start, Qt::ElideRight, width - endWidth) + keptEnd;
}

void ModelPicker::rebuild() {
    // Rebuilding a combo box moves its current index, which must not count as a choice.
    const QSignalBlocker blocker(this);
    const QList<Entry> menu = entries(m_library.models(), m_library.defaultModel(), m_model);
    // Relies on the QStandardItemModel a QComboBox creates for itself; after a setModel with
    // another type this would be null.
    auto* items = qobject_cast<QStandardItemModel*>(model());
    items->clear();
    int current = -1;
    // No model and an empty id both become an empty string, which matches the default entry.
    const QString wanted = m_model.value_or(QString());
    for (const Entry& entry : menu) {
        auto* item = new QStandardItem(entry.text);
        item->setData(entry.id, idRole);
        // Section headers have an empty id too, so they must be sorted out before the comparison
        // with wanted. Without flags they can't be chosen.
        if (entry.kind == Entry::Kind::section) {
            item->setFlags(Qt::NoItemFlags);
            item->setFont(AppStyle::font(11, QFont::DemiBold));
            item->setForeground(Palette::textSecondary());
        } else if (current < 0 && entry.id == wanted) {
            // The item is not appended yet, so the row count is the index it will get. The test
            // for current < 0 keeps the first match when two providers list the same id.
            current = items->rowCount();
        }
        items->appendRow(item);
    }
    setCurrentIndex(std::max(current, 0));
}

void ModelPicker::onActivated(int index) {
    const QString id = itemData(index, idRole).toString();
    if (id.isEmpty()) {
        Q_EMIT modelChosen(std::nullopt, std::nullopt);
        return;
    }
    Q_EMIT modelChosen(id, providerOf(id, m_library.models()));
}

const QStringList& ModelPicker::knownProviders() {
    static const QStringList providers{QStringLiteral("anthropic"), QStringLiteral("openai"),
                                       QStringLiteral("xai")};
    return providers;
}

// Models from "zeta", "openai" and "acme" give the order "openai", "acme", "zeta".
QStringList ModelPicker::providerOrder(const QMap<QString, QStringList>& models) {
    QStringList order;
    for (const QString& known : knownProviders())
        if (models.contains(known))
            order << known;
    // QMap keeps its keys sorted by plain text comparison.
    for (auto it = models.keyBegin(); it != models.keyEnd(); ++it)
        if (!knownProviders().contains(*it))
            order << *it;
    return order;
}

QString ModelPicker::providerTitle(const QString& provider) {
    if (provider == QStringLiteral("anthropic"))
        return QStringLiteral("Claude (Anthropic)");
    if (provider == QStringLiteral("openai"))
        return QStringLiteral("OpenAI");
    if (provider == QStringLiteral("xai"))
        return QStringLiteral("Grok (xAI)");
    return provider;
}

std::optional<QString> ModelPicker::providerOf(const QString& model,
                                               const QMap<QString, QStringList>& models) {
    for (const QString& provider : providerOrder(models))
        if (models.value(provider).contains(model))
            return provider;
    return std::nullopt;
}

QString ModelPicker::displayName(const QString& model) {
    const QString base = baseName(model);
    // Tested before the tags, so "claude-sonnet-4-5-quick" reads "Claude Sonnet 4.5 · no thinking,
    // faster" and not "best answers".
    if (model.endsWith(QStringLiteral("-quick")))
        return base + separator + QStringLiteral("no thinking, faster");
    for (const auto& [part, hint] : modelTags())
        if (model.contains(part))
            return base + separator + hint;
    return base;
}

QList<ModelPicker::Entry> ModelPicker::entries(const QMap<QString, QStringList>& models,
                                               const std::optional<LibraryStore::DefaultModel>& defaultModel,
                                               const std::optional<QString>& selected) {
    QList<Entry> menu;
    QString defaultText = QStringLiteral("Default");
    // The hint is left out here: a default of "claude-sonnet-4-5" gives "Default: Claude Sonnet
    // 4.5".
    if (defaultModel)
        defaultText += QStringLiteral(": ") + displayName(defaultModel->model).section(separator, 0, 0);
    menu << Entry{Entry::Kind::defaultModel, defaultText, {}};
    bool listed = false;
    for (const QString& provider : providerOrder(models)) {
        menu << Entry{Entry::Kind::section, providerTitle(provider), {}};
        for (const QString& id : models.value(provider)) {
            menu << Entry{Entry::Kind::model, displayName(id), id};
            listed = listed || (selected && id == *selected);
        }
    }
    // Keeps a selected model that no provider lists in the menu, as the last entry. With no models
    // loaded, the menu is the default entry and, if a model is selected, this one.
    if (selected && !selected->isEmpty() && !listed)
        menu << Entry{Entry::Kind::unavailable, displayName(*selected) + unavailableMark(), *selected};
    return menu;
}

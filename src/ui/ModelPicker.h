#pragma once

#include "model/SessionSetup.h"
#include "service/LibraryStore.h"

#include <QComboBox>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The answer-model picker: the service's default model, then the models the library offers,
// in one section per provider ("anthropic", "openai", "xai" first, the others sorted). It
// shows the model of a SessionSetup and reports the user's choice; it never changes the
// choice on its own:
// - a refresh of the library's models (empty at first and after an account change) keeps
//   the shown model;
// - a model the library does not list stays selected, shown as its name and
//   " (not available)", never as the default or a blank entry;
// - only a choice of the user (activated) is reported, as modelChosen.
//
// Each time it is shown it refreshes the library's models. Bind it to the setup it edits:
//
//   picker->bindSetup(&coach, &Coach::setupChanged, [&] { return coach.setup(); },
//                     [&](const SessionSetup& setup) { coach.setSetup(setup); });
class ModelPicker : public QComboBox {
    Q_OBJECT
public:
    // One entry of the menu.
    struct Entry {
        enum class Kind { defaultModel, section, model, unavailable };
        Kind kind;
        QString text;
        // The model id; empty for the default model and for section headers.
        QString id;
        bool operator==(const Entry&) const = default;
    };

    explicit ModelPicker(LibraryStore& library, QWidget* parent = nullptr);

    // Narrower than its longest entry when its row has no more room: the closed picker then
    // shows the chosen name cut short with "…", keeping " (not available)" whole, so the user
    // still sees which model it is and that it can't be used.
    QSize minimumSizeHint() const override;
    // The text the closed picker draws at its current width.
    QString shownText() const;
    // text made to fit width: whole when it fits; else cut with "…", and a text ending in
    // keptEnd loses its start, never keptEnd (unless keptEnd alone is too wide).
    static QString fitted(const QString& text, const QString& keptEnd, const QFont& font, int width);
    // What an unavailable model's entry ends with.
    static const QString& unavailableMark();

    // The model the bound setup holds (none or empty: the service's default).
    void setSelectedModel(const std::optional<QString>& model);
    std::optional<QString> selectedModel() const { return m_model; }

    // Keeps the picker on the setup that read returns, re-read on every changed signal of
    // owner, and writes the user's choice through write (model and provider, the rest as
    // read).
    template <typename Owner>
    void bindSetup(Owner* owner, void (Owner::*changed)(), std::function<SessionSetup()> read,
                   std::function<void(const SessionSetup&)> write) {
        setSelectedModel(read().model);
        connect(owner, changed, this, [this, read] { setSelectedModel(read().model); });
        connect(this, &ModelPicker::modelChosen, owner,
                [read, write](const std::optional<QString>& model, const std::optional<QString>& provider) {
                    SessionSetup setup = read();
                    setup.model = model;
                    setup.provider = provider;
                    write(setup);
                });
    }

    // The providers whose models are offered first, in this order.
    static const QStringList& knownProviders();
    // The providers of models in menu order: the known ones that are listed, then the others
    // sorted by plain text comparison.
    static QStringList providerOrder(const QMap<QString, QStringList>& models);
    // A provider's section title ("Claude (Anthropic)"); an unknown provider's own id.
    static QString providerTitle(const QString& provider);
    // The first provider, in menu order, that lists the model.
    static std::optional<QString> providerOf(const QString& model, const QMap<QString, QStringList>& models);
    // A model id as people read it: "claude-sonnet-4-5" is "Claude Sonnet 4.5 · best answers".
    static QString displayName(const QString& model);
    // The menu for the library's models, its default model and the selected model.
    static QList<Entry> entries(const QMap<QString, QStringList>& models,
                                const std::optional<LibraryStore::DefaultModel>& defaultModel,
                                const std::optional<QString>& selected);

Q_SIGNALS:
    // The user chose an entry: the default (both none) or a model with its provider (none
    // when no listed provider offers it).
    void modelChosen(const std::optional<QString>& model, const std::optional<QString>& provider);

protected:
    void showEvent(QShowEvent* event) override;
    void initStyleOption(QStyleOptionComboBox* option) const override;

private:
    void rebuild();
    void onActivated(int index);
    // The width the closed picker has for its text.
    int textWidth(const QStyleOptionComboBox& option) const;

    LibraryStore& m_library;
    std::optional<QString> m_model;
};

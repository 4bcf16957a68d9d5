/*
 * Lays out the answer style controls and ties each one to the setup in both directions. A user's
 * choice becomes an edit of the setup; the setup's changed signal then runs showSetup, which sets
 * the controls from the stored values. The language menu and the model picker also depend on lists
 * that arrive later, so fillLanguages and showModels run again when those lists change. The
 * constructor connects the signals and shows the present state before it starts the loads.
 */
#include "wizard/StyleStep.h"

#include "engine/LanguageSupport.h"
#include "model/RawValue.h"
#include "platform/Detach.h"
#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/Card.h"
#include "ui/ModelPicker.h"
#include "ui/Palette.h"
#include "ui/PrompterLine.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"
#include "wizard/AnswerStyles.h"
#include "wizard/StepIntro.h"
#include "wizard/StyleCard.h"
#include "wizard/WizardSetup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int pickerWidth = 280;

// Adds a titled group to the column and returns its inner layout for the controls. The title is
// made without a parent; it gets one when the group joins the column, which is already installed
// on the step.
QVBoxLayout* section(QVBoxLayout* column, const QString& title) {
    auto* box = new QVBoxLayout;
    box->setSpacing(6);
    box->addWidget(new TextLabel(title, 13, QFont::DemiBold, Palette::text()));
    column->addLayout(box);
    return box;
}

// The label has no parent yet, so the caller must put it in a layout that belongs to a widget.
TextLabel* caption(const QString& text) {
    return new TextLabel(text, 11, QFont::Normal, Palette::textSecondary());
}
} // namespace

// Most controls are made here without a parent and get the step, or a box inside it, as their
// parent once they are placed in the layouts below.
StyleStep::StyleStep(WizardSetup& setup, LanguageSupport& languages, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_languages(languages)
    , m_library(library)
    , m_length(
          new SegmentedPicker({QStringLiteral("Short"), QStringLiteral("Medium"), QStringLiteral("Long")}))
    , m_lengthCaption(caption({}))
    , m_textSize(
          new SegmentedPicker({QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}))
    , m_sizeSample(new QLabel(QStringLiteral("I led the redesign and cut support calls by 30%.")))
    , m_language(new QComboBox)
    , m_model(new ModelPicker(library))
    , m_modelCaption(
          caption(QStringLiteral("Default is the one that won our answer test. Others are here to compare.")))
    , m_defaultModel(caption(QStringLiteral("The server's default model is used."))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(new StepIntro(QStringLiteral("How should answers look?"),
                                    QStringLiteral("Pick what's easiest to use mid-interview. You can choose "
                                                   "differently for each session."),
                                    this));

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (const AnswerStyle& style : answerStyles()) {
        auto* card = new StyleCard(style.structure);
        // The number of cards so far is the new card's index, so the card must be placed before it
        // is appended. The fourth card has index 3 and lands in row 1, column 1.
        grid->addWidget(card, int(m_cards.size()) / 2, int(m_cards.size()) % 2);
        m_cards.append(card);
        // The handler outlives this pass of the loop, so it captures a copy of the structure
        // rather than the loop's reference.
        const SessionSetup::Structure structure = style.structure;
        connect(card, &Card::clicked, this, [this, structure] {
            m_setup.edit([structure](SessionSetup& s) { s.structure = structure; });
        });
    }
    // Equal stretch lets both columns share the spare width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    QVBoxLayout* length = section(column, QStringLiteral("Length"));
    length->addWidget(m_length);
    length->addWidget(m_lengthCaption);
    m_length->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_length, &SegmentedPicker::activated, this, [this](int index) {
        // The segment's index is taken as the enumerator's value and showSetup converts it back
        // the same way, so the segments and the enumerators must keep the same order.
        m_setup.edit([index](SessionSetup& s) { s.length = static_cast<SessionSetup::Length>(index); });
    });

    QVBoxLayout* size = section(column, QStringLiteral("Text size"));
    size->addWidget(m_textSize);
    m_textSize->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* sampleBox = new Card;
    sampleBox->setFill(Palette::backgroundDeep());
    sampleBox->setOutline({});
    auto* sampleColumn = new QVBoxLayout(sampleBox);
    sampleColumn->setContentsMargins(12, 8, 12, 8);
    sampleColumn->addWidget(m_sizeSample);
    m_sizeSample->setWordWrap(true);
    size->addWidget(sampleBox);
    size->addWidget(caption(QStringLiteral("Pick the size you can read at a glance from where you sit.")));
    connect(m_textSize, &SegmentedPicker::activated, this, [this](int index) {
        // The same rule holds here: the order of the segments has to match the values of TextSize.
        m_setup.edit([index](SessionSetup& s) { s.textSize = static_cast<SessionSetup::TextSize>(index); });
    });

    QVBoxLayout* language = section(column, QStringLiteral("Language"));
    m_language->setMaximumWidth(pickerWidth);
    m_language->setAccessibleName(QStringLiteral("Language"));
    language->addWidget(m_language);
    language->addWidget(caption(
        QStringLiteral("Answers, mock questions, the voice and speech recognition all use this language.")));
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        // Positions in the menu are positions in m_languageChoices, the list it was last filled
        // from; an index outside that list is ignored.
        if (index < 0 || index >= m_languageChoices.size())
            return;
        const SessionSetup::English chosen = m_languageChoices[index];
        m_setup.edit([chosen](SessionSetup& s) { s.english = chosen; });
    });
    connect(&m_languages, &LanguageSupport::availableChanged, this, &StyleStep::fillLanguages);

    QVBoxLayout* model = section(column, QStringLiteral("Model"));
    m_model->setMaximumWidth(pickerWidth);
    m_model->setAccessibleName(QStringLiteral("Model"));
    model->addWidget(m_model);
    model->addWidget(m_modelCaption);
    model->addWidget(m_defaultModel);
    connect(m_model, &ModelPicker::modelChosen, this,
            [this](const std::optional<QString>& chosen, const std::optional<QString>& provider) {
                // Both fields change in one edit, so a new model is never stored beside the
                // provider of the previous choice.
                m_setup.edit([&](SessionSetup& s) {
                    s.model = chosen;
                    s.provider = provider;
                });
            });
    connect(&m_library, &LibraryStore::modelsChanged, this, &StyleStep::showModels);

    connect(&m_setup, &WizardSetup::changed, this, &StyleStep::showSetup);
    showSetup();
    showModels();

    // The load begins after availableChanged is connected, so a list that arrives later refills
    // the menu.
    detach(this, m_languages.load());
    // A shown picker refreshes the models itself; a hidden one waits for this refresh.
    if (m_library.models().isEmpty())
        detach(this, m_library.refreshModels());
}

QList<SessionSetup::English> StyleStep::languageChoices(const QList<SessionSetup::English>& available,
                                                        SessionSetup::English current) {
    // With A and B available, a current C gives C, A, B, while a current B gives A, B unchanged.
    // The result therefore contains the current language in every case, even when nothing is
    // available yet.
    QList<SessionSetup::English> choices = available;
    if (!choices.contains(current))
        choices.prepend(current);
    return choices;
}

// Brings the controls in line with the setup; it runs once on construction and again on each
// change, including those this step makes itself.
void StyleStep::showSetup() {
    const SessionSetup& setup = m_setup.value();
    for (StyleCard* card : m_cards)
        card->setSelected(card->structure() == setup.structure);
    m_length->setCurrentIndex(int(setup.length));
    // The description depends on the structure as well as the length, so it is renewed here and
    // not only when a length is picked.
    m_lengthCaption->setText(SessionSetup::lengthDescription(setup.structure, setup.length));
    m_textSize->setCurrentIndex(int(setup.textSize));
    // The sample line takes the prompter's font size for the chosen setting, so the user sees the
    // real effect.
    m_sizeSample->setFont(AppStyle::font(prompterTextSize(setup.textSize)));
    m_model->setSelectedModel(setup.model);
    fillLanguages();
}

void StyleStep::fillLanguages() {
    const SessionSetup::English current = m_setup.value().english;
    const QList<SessionSetup::English> choices = languageChoices(m_languages.available(), current);
    // Refilling moves the combo's choice: none of that is the user's.
    const QSignalBlocker blocker(m_language);
    // The menu is rebuilt only when the list differs. An ordinary change of the setup just moves
    // the current index and leaves the items alone.
    if (choices != m_languageChoices) {
        m_languageChoices = choices;
        m_language->clear();
        for (SessionSetup::English language : choices)
            m_language->addItem(displayName(language));
    }
    // The current language is in the list by the rule of languageChoices, so a position is found.
    m_language->setCurrentIndex(int(m_languageChoices.indexOf(current)));
}

void StyleStep::showModels() {
    // The picker with its caption and the default model line take turns: without models there is
    // nothing to pick, so the line stands in until modelsChanged brings some.
    const bool offered = !m_library.models().isEmpty();
    m_model->setVisible(offered);
    m_modelCaption->setVisible(offered);
    m_defaultModel->setVisible(!offered);
}

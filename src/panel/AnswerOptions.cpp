/*
 * Lays out the options form and keeps it in step with the coach in both directions. A choice in
 * the style, length or text size control goes through write into the coach's setup, and
 * setupChanged brings showSetup, which sets those controls from it. Controls and setup meet only
 * through positions in allCases, so titles, indexOf and caseAt must all keep that order. The model
 * row depends on the library's list of models, and the rewrite button on the state of the current
 * suggestion.
 */
#include "panel/AnswerOptions.h"

#include "engine/Coach.h"
#include "model/RawValue.h"
#include "panel/AnswerOptionsRules.h"
#include "platform/Detach.h"
#include "service/LibraryStore.h"
#include "ui/Divider.h"
#include "ui/FillButton.h"
#include "ui/Icons.h"
#include "ui/ModelPicker.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int labelColumn = 46;

// A row of the form: its label in a fixed column, then the control across the rest.
QWidget* formRow(const QString& label, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new TextLabel(label, 12, QFont::Normal, Palette::textSecondary(), row);
    title->setFixedWidth(labelColumn);
    // The buddy and the accessible name tie the label to its control for keyboard and screen
    // reader users, since the title is a separate widget.
    title->setBuddy(control);
    layout->addWidget(title);
    control->setAccessibleName(label);
    layout->addWidget(control, 1);
    return row;
}

template <typename E> int indexOf(E value) {
    const auto cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i] == value)
            return int(i);
    // A value missing from the cases is shown as the first choice.
    return 0;
}

template <typename E> E caseAt(int index) {
    const auto cases = allCases<E>();
    // An index outside the cases lands on the nearest end: with three cases, -1 gives the first
    // and 7 the last. max has to come before the cast, since a negative int turned into size_t
    // would be huge and pick the last. The enumeration needs at least one case.
    return cases.at(std::clamp<std::size_t>(std::size_t(std::max(index, 0)), 0, cases.size() - 1));
}
} // namespace

AnswerOptions::AnswerOptions(Coach& coach, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_coach(coach)
    , m_library(library) {
    // Of the 290, the margins leave 262 for a row; the label column and its spacing take 56 of
    // that, so a control gets 206.
    setFixedWidth(290);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    column->addWidget(
        new TextLabel(QStringLiteral("Answer options"), 13, QFont::DemiBold, Palette::text(), this));

    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("answerStyle"));
    // Items are added in the order of allCases, which makes an item's index the case index that
    // write and showSetup use.
    for (SessionSetup::Structure structure : allCases<SessionSetup::Structure>()) {
        const AnswerOptionsRules::StyleLabel label = AnswerOptionsRules::styleLabel(structure);
        m_style->addItem(Icons::tintedIcon(label.symbol, Palette::text()), label.title);
    }
    m_style->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated comes only from a choice by the user, not from setCurrentIndex, so showing a setup
    // does not write it back.
    connect(m_style, &QComboBox::activated, this,
            [this](int index) { write(&SessionSetup::structure, index); });
    column->addWidget(formRow(QStringLiteral("Style"), m_style, this));

    m_length = new SegmentedPicker(AnswerOptionsRules::lengthTitles(), this);
    m_length->setObjectName(QStringLiteral("answerLength"));
    m_length->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_length, &SegmentedPicker::activated, this,
            [this](int index) { write(&SessionSetup::length, index); });
    column->addWidget(formRow(QStringLiteral("Length"), m_length, this));

    m_textSize = new SegmentedPicker(AnswerOptionsRules::textSizeTitles(), this);
    m_textSize->setObjectName(QStringLiteral("answerTextSize"));
    m_textSize->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_textSize, &SegmentedPicker::activated, this,
            [this](int index) { write(&SessionSetup::textSize, index); });
    column->addWidget(formRow(QStringLiteral("Text"), m_textSize, this));

    m_model = new ModelPicker(m_library, this);
    m_model->setObjectName(QStringLiteral("answerModel"));
    m_model->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The picker is handed the change signal, a getter and a setter for the whole setup, so a
    // model choice does not pass through write.
    m_model->bindSetup(
        &m_coach, &Coach::setupChanged, [this] { return m_coach.setup(); },
        [this](const SessionSetup& setup) { m_coach.setSetup(setup); });
    // The row is kept as a member so that showModels can hide the label together with the picker.
    m_modelRow = formRow(QStringLiteral("Model"), m_model, this);
    column->addWidget(m_modelRow);

    column->addWidget(new Divider(Qt::Horizontal, this));

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    m_rewrite = new FillButton(QStringLiteral("Rewrite this answer"), FillButton::Variant::secondary, this);
    m_rewrite->setSymbol(QStringLiteral("arrow.clockwise"));
    m_rewrite->setLabelFont(11);
    m_rewrite->setMinimumHeight(24);
    m_rewrite->setCornerRadius(6);
    m_rewrite->setPadding(QMargins(8, 0, 8, 0));
    // Its fill is the popover's own colour: the outline gives it the shape of a button.
    m_rewrite->setOutline(Palette::border());
    connect(m_rewrite, &FillButton::clicked, this, [this] { m_coach.rewrite(); });
    actions->addWidget(m_rewrite);
    actions->addStretch(1);
    m_account = new PlainButton(this);
    m_account->setText(QStringLiteral("Account…"));
    m_account->setLabelFont(11);
    connect(m_account, &PlainButton::clicked, this, &AnswerOptions::settingsRequested);
    actions->addWidget(m_account);
    column->addLayout(actions);

    column->addWidget(new TextLabel(QStringLiteral("Changes apply from the next answer."), 11, QFont::Normal,
                                    Palette::textSecondary(), this));

    // These signals report later changes only, so the three calls after them show the present
    // state. They come last because they use widgets created above.
    connect(&m_coach, &Coach::setupChanged, this, &AnswerOptions::showSetup);
    connect(&m_coach, &Coach::suggestionChanged, this, &AnswerOptions::showSuggestion);
    connect(&m_library, &LibraryStore::modelsChanged, this, &AnswerOptions::showModels);
    showSetup();
    showModels();
    showSuggestion();
}

// Reads the current setup at the moment of the choice, changes one field and hands the whole back,
// so the other fields keep what they hold by then. The field pointer decides the enumeration:
// &SessionSetup::length with index 1 stores the second length.
template <typename E> void AnswerOptions::write(E SessionSetup::*field, int index) {
    SessionSetup setup = m_coach.setup();
    setup.*field = caseAt<E>(index);
    m_coach.setSetup(setup);
}

// The form appears with the models the library already has; when modelsChanged follows, showModels
// updates the row.
void AnswerOptions::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opening the options, not restoring a minimised window, asks for the models again.
    if (!event->spontaneous())
        detach(this, m_library.refreshModels());
}

void AnswerOptions::showSetup() {
    const SessionSetup setup = m_coach.setup();
    {
        // setCurrentIndex emits currentIndexChanged even when nobody chose anything; the blocker
        // holds that back, and its scope ends before the other controls are set.
        const QSignalBlocker blocker(m_style);
        m_style->setCurrentIndex(indexOf(setup.structure));
    }
    m_length->setCurrentIndex(indexOf(setup.length));
    m_textSize->setCurrentIndex(indexOf(setup.textSize));
}

void AnswerOptions::showModels() {
    m_modelRow->setVisible(!m_library.models().isEmpty());
    // The popover that holds the form follows its height.
    adjustSize();
    // The form is resized first so that the popup measures its new height. A window of another
    // type keeps its size, and a form that is its own window has just been adjusted.
    if (window() != this && window()->windowType() == Qt::Popup)
        window()->adjustSize();
}

// Runs at each suggestionChanged, so the button goes off while an answer streams and comes back
// when it ends.
void AnswerOptions::showSuggestion() {
    m_rewrite->setEnabled(AnswerOptionsRules::canRewrite(m_coach.suggestion()));
}

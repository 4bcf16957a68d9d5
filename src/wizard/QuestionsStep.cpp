/*
 * Builds the page of the questions step and redraws it whenever the flow or the wizard's setup
 * reports a change. The constructor makes and places the widgets once, then connects the user's
 * actions to QuestionsFlow, which holds the rules. Both change signals end in showState, which
 * reads the setup and the flow again and copies their values into the widgets. The widgets are
 * therefore a picture of that state and not a second store of it: a new control needs a connection
 * to the flow and a line in showState.
 */
#include "wizard/QuestionsStep.h"

#include "model/CountText.h"
#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/BusySpinner.h"
#include "ui/Palette.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionsFlow.h"
#include "wizard/ReadinessLine.h"
#include "wizard/StepIntro.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardSetup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using Source = SessionSetup::QuestionSource;

namespace {

// Made without a parent: the layout it is added to hands it to the widget that layout belongs to.
TextLabel* caption(const QString& text) {
    auto* label = new TextLabel(text, 11, QFont::Normal, Palette::textSecondary());
    label->setMaxLines(1);
    return label;
}

QCheckBox* option(const QString& text, const QString& help) {
    auto* box = new QCheckBox(text);
    box->setFont(AppStyle::font(11));
    // Fusion outlines the box in the window colour made darker, which vanishes on the dark
    // background: outline it from a mid grey instead (the box draws nothing else from it).
    QPalette p = box->palette();
    // Changed on a copy of the box's own palette, so its other colour roles stay as they were.
    p.setColor(QPalette::Window, Palette::textSecondary());
    box->setPalette(p);
    box->setToolTip(help);
    return box;
}

} // namespace

// The setup is kept by reference, here and in the two functions given to the flow, so it must
// outlive this step. The flow is a child of the step and goes with it. The other widgets start
// without a parent and get one when they are added to a layout below.
QuestionsStep::QuestionsStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_flow(new QuestionsFlow(library,
                               SetupAccess{[&setup] { return setup.value(); },
                                           [&setup](const SessionSetup& value) { setup.setValue(value); }},
                               this))
    , m_readiness(new ReadinessLine)
    , m_source(new SegmentedPicker({QStringLiteral("Suggested"), QStringLiteral("My own list")}))
    , m_suggested(new QWidget)
    , m_count(new QSpinBox)
    , m_fetch(new WizardButton)
    , m_spinner(new BusySpinner(14))
    , m_ownList(new QWidget)
    , m_error(new TextLabel(QString(), 12, QFont::Normal, Palette::rose()))
    , m_list(new QuestionList)
    , m_listCount(new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary()))
    , m_followUps(
          option(QStringLiteral("Follow-up questions"),
                 QStringLiteral("After each answer, the panel may ask one follow-up about what you said")))
    , m_readAloud(option(QStringLiteral("Read questions aloud"), QString())) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(new StepIntro(
        QStringLiteral("Which questions?"),
        QStringLiteral(
            "Kestrova asks these one at a time and suggests an answer to each. You can edit the list.")));

    column->addWidget(m_readiness);

    m_source->setControlSize(SegmentedPicker::ControlSize::regular);
    column->addWidget(m_source, 0, Qt::AlignLeading);

    // The source area.
    auto* sourceArea = new QWidget;
    sourceArea->setMinimumHeight(52);
    // At least 52 high, its content at the top, and never more than it needs: the spare height
    // of a short page goes below the options, not between the source and the list.
    sourceArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both source panels go into this one column, and showState shows one of them at a time.
    auto* sourceColumn = new QVBoxLayout(sourceArea);
    sourceColumn->setContentsMargins(0, 0, 0, 0);
    sourceColumn->setSpacing(8);
    auto* suggestedColumn = new QVBoxLayout(m_suggested);
    suggestedColumn->setContentsMargins(0, 0, 0, 0);
    suggestedColumn->setSpacing(8);
    auto* fetchRow = new QHBoxLayout;
    fetchRow->setSpacing(12);
    // The range is set before valueChanged is connected further down. A new spin box stands at 0,
    // so this call moves it to 3 and emits the signal; with the connection already made, that 3
    // would be sent to the flow in place of the count the setup holds.
    m_count->setRange(int(QuestionsFlow::minimumCount), int(QuestionsFlow::maximumCount));
    m_count->setSuffix(QStringLiteral(" questions"));
    m_count->setAccessibleName(QStringLiteral("Number of questions"));
    fetchRow->addWidget(m_count);
    fetchRow->addWidget(m_fetch);
    fetchRow->addWidget(m_spinner);
    fetchRow->addStretch();
    suggestedColumn->addLayout(fetchRow);
    suggestedColumn->addWidget(caption(QStringLiteral(
        "Most useful first from your question bank, topped up from the job ad if it runs short.")));
    auto* ownColumn = new QVBoxLayout(m_ownList);
    ownColumn->setContentsMargins(0, 0, 0, 0);
    ownColumn->setSpacing(8);
    auto* paste = new WizardButton(QStringLiteral("Paste list"));
    paste->setToolTip(QStringLiteral("Adds each line on the clipboard as a question"));
    paste->setFixedHeight(24);
    ownColumn->addWidget(paste, 0, Qt::AlignLeading);
    ownColumn->addWidget(
        caption(QStringLiteral("Add your questions one by one below, or copy a list and press Paste list.")));
    sourceColumn->addWidget(m_suggested);
    sourceColumn->addWidget(m_ownList);
    // Takes up what is left when the visible panel is lower than the area's 52 pixels, so the
    // panel stays at the top.
    sourceColumn->addStretch();
    column->addWidget(sourceArea);

    column->addWidget(m_error);
    m_list->setAllowPaste(false);
    column->addWidget(m_list);

    auto* options = new QHBoxLayout;
    options->addWidget(m_listCount);
    options->addStretch();
    options->addWidget(m_followUps);
    options->addWidget(m_readAloud);
    column->addLayout(options);
    column->addStretch();

    // The index follows the order of the labels given to the picker: 1 is "My own list" and 0 is
    // "Suggested". showState maps the source back the same way, so the labels and both mappings
    // have to change together.
    connect(m_source, &SegmentedPicker::activated, this,
            [this](int index) { m_flow->setSource(index == 1 ? Source::list : Source::coach); });
    connect(m_fetch, &QPushButton::clicked, m_flow, &QuestionsFlow::fetchQuestions);
    // The clipboard is read at the moment of the press, and the flow receives plain text.
    connect(paste, &QPushButton::clicked, this,
            [this] { m_flow->pasteList(QGuiApplication::clipboard()->text()); });
    // valueChanged also fires when code sets the value, which is why showState blocks it.
    connect(m_count, &QSpinBox::valueChanged, this, [this](int value) { m_flow->setQuestionCount(value); });
    connect(m_list, &QuestionList::textEdited, m_flow, &QuestionsFlow::setQuestionsText);
    // clicked, unlike toggled, is not emitted by setChecked, so showState can set both boxes
    // without sending the value back to the flow.
    connect(m_followUps, &QCheckBox::clicked, m_flow, &QuestionsFlow::setFollowUps);
    connect(m_readAloud, &QCheckBox::clicked, m_flow, &QuestionsFlow::setReadQuestionsAloud);
    // One action may cause more than one redraw through these two signals, so showState must stay
    // repeatable and must not start work of its own.
    connect(m_flow, &QuestionsFlow::changed, this, &QuestionsStep::showState);
    connect(&m_setup, &WizardSetup::changed, this, &QuestionsStep::showState);
    // Fills the widgets before any signal has come. The timer below has the flow as its context,
    // so prepare is dropped if the step is destroyed before the event loop runs.
    showState();
    // Its first work runs once the wizard has placed it.
    QTimer::singleShot(0, m_flow, &QuestionsFlow::prepare);
}

// Works from one copy of the setup, so the source, the count, the list and the options shown
// together belong to the same state.
void QuestionsStep::showState() {
    const SessionSetup setup = m_setup.value();
    const bool own = setup.questionSource == Source::list;
    const qsizetype lines = setup.questionList().size();

    const std::optional<CoachPlan::Progress> progress = m_flow->progress();
    // Hidden while no progress is loaded and also for a plan of 0 questions. Without progress the
    // old counts stay in the hidden line.
    m_readiness->setVisible(progress && progress->total >= 1);
    if (progress)
        m_readiness->setProgress(*progress);
    m_readiness->setReadiness(m_flow->readiness());

    m_source->setCurrentIndex(own ? 1 : 0);
    m_suggested->setVisible(!own);
    m_ownList->setVisible(own);
    {
        // Without the blocker, a redraw would call setQuestionCount and write to the setup from
        // inside its own change signal.
        const QSignalBlocker quiet(m_count);
        m_count->setValue(int(setup.questionCount));
    }
    const bool generating = m_flow->isGenerating();
    // A running fetch decides first, whatever the list holds. Otherwise 5 questions give "Get
    // more" and an empty list gives "Get questions".
    m_fetch->setText(generating  ? QStringLiteral("Choosing questions…")
                     : lines > 0 ? QStringLiteral("Get more")
                                 : QStringLiteral("Get questions"));
    m_fetch->setEnabled(!generating);
    m_spinner->setVisible(generating);

    m_error->setText(m_flow->error().value_or(QString()));
    m_error->setVisible(m_flow->error().has_value());

    m_list->setText(setup.questionsText);
    m_list->setEarlierCut(m_setup.questionsCut());
    // Reasons are looked up by question text, so the user's own list gets an empty map; otherwise
    // a typed question equal to a suggested one would carry its note.
    m_list->setNotes(own ? QMap<QString, QString>() : m_flow->reasons());
    // An own list is shown even when empty, because the user types into it. An empty suggested
    // list stays hidden until it has a question.
    m_list->setVisible(own || lines > 0);
    m_listCount->setText(countText(lines, QStringLiteral("question"), QStringLiteral("questions")));
    m_listCount->setVisible(own || lines > 0);
    m_followUps->setChecked(setup.followUps);
    m_readAloud->setChecked(setup.readQuestionsAloud);
}

#include "wizard/QuestionsStep.h"

#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/BusySpinner.h"
#include "ui/Card.h"
#include "ui/Chip.h"
#include "ui/Divider.h"
#include "ui/Palette.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"
#include "wizard/QuestionList.h"
#include "wizard/QuestionsFlow.h"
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

Chip* countChip(const QColor& colour) {
    auto* chip = new Chip;
    chip->setLabelFont(11);
    chip->setPadding(6, 2);
    chip->setTint(colour);
    return chip;
}

TextLabel* caption(const QString& text) {
    auto* label = new TextLabel(text, 11, QFont::Normal, Palette::textSecondary());
    label->setMaxLines(1);
    return label;
}

// The counts of the readiness line keep their natural width.
void setNaturalText(TextLabel* label, const QString& text) {
    label->setText(text);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 2);
}

QCheckBox* option(const QString& text, const QString& help) {
    auto* box = new QCheckBox(text);
    box->setFont(AppStyle::font(11));
    // Fusion outlines the box in the window colour made darker, which vanishes on the dark
    // background: outline it from a mid grey instead (the box draws nothing else from it).
    QPalette p = box->palette();
    p.setColor(QPalette::Window, Palette::textSecondary());
    box->setPalette(p);
    box->setToolTip(help);
    return box;
}

} // namespace

QuestionsStep::QuestionsStep(WizardSetup& setup, LibraryStore& library, QWidget* parent)
    : QWidget(parent)
    , m_setup(setup)
    , m_flow(new QuestionsFlow(library,
                               SetupAccess{[&setup] { return setup.value(); },
                                           [&setup](const SessionSetup& value) { setup.setValue(value); }},
                               this))
    , m_readiness(new Card)
    , m_total(new TextLabel(QString(), 11, QFont::DemiBold, Palette::text()))
    , m_strong(countChip(strengthGreen()))
    , m_good(countChip(Palette::accentSoft()))
    , m_needsWork(countChip(Palette::amber()))
    , m_notPractised(new TextLabel(QString(), 11, QFont::Normal, Palette::textSecondary()))
    , m_score(new TextLabel(QString(), 11, QFont::DemiBold, Palette::text()))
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

    // The readiness line.
    m_readiness->setOutline(QColor());
    auto* line = new QHBoxLayout(m_readiness);
    line->setContentsMargins(10, 7, 10, 7);
    // Slightly tighter than 8: the desktop font is wider than the design's, and the whole line
    // should fit the sheet.
    line->setSpacing(6);
    line->addWidget(m_total);
    line->addWidget(m_strong);
    line->addWidget(m_good);
    line->addWidget(m_needsWork);
    auto* divider = new Divider(Qt::Vertical);
    divider->setFixedHeight(14);
    line->addWidget(divider);
    line->addWidget(m_notPractised);
    line->addSpacing(8);
    // The readiness text takes the rest of the line, at its end; in a window too narrow for
    // the whole line it wraps to a second line rather than lose its words.
    m_score->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_score, 1);
    for (TextLabel* label : {m_total, m_notPractised})
        label->setMaxLines(1);
    m_readiness->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    column->addWidget(m_readiness);

    m_source->setControlSize(SegmentedPicker::ControlSize::regular);
    column->addWidget(m_source, 0, Qt::AlignLeading);

    // The source area.
    auto* sourceArea = new QWidget;
    sourceArea->setMinimumHeight(52);
    auto* sourceColumn = new QVBoxLayout(sourceArea);
    sourceColumn->setContentsMargins(0, 0, 0, 0);
    sourceColumn->setSpacing(8);
    auto* suggestedColumn = new QVBoxLayout(m_suggested);
    suggestedColumn->setContentsMargins(0, 0, 0, 0);
    suggestedColumn->setSpacing(8);
    auto* fetchRow = new QHBoxLayout;
    fetchRow->setSpacing(12);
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

    connect(m_source, &SegmentedPicker::activated, this,
            [this](int index) { m_flow->setSource(index == 1 ? Source::list : Source::coach); });
    connect(m_fetch, &QPushButton::clicked, m_flow, &QuestionsFlow::fetchQuestions);
    connect(paste, &QPushButton::clicked, this,
            [this] { m_flow->pasteList(QGuiApplication::clipboard()->text()); });
    connect(m_count, &QSpinBox::valueChanged, this, [this](int value) { m_flow->setQuestionCount(value); });
    connect(m_list, &QuestionList::textEdited, m_flow, &QuestionsFlow::setQuestionsText);
    connect(m_followUps, &QCheckBox::clicked, m_flow, &QuestionsFlow::setFollowUps);
    connect(m_readAloud, &QCheckBox::clicked, m_flow, &QuestionsFlow::setReadQuestionsAloud);
    connect(m_flow, &QuestionsFlow::changed, this, &QuestionsStep::showState);
    connect(&m_setup, &WizardSetup::changed, this, &QuestionsStep::showState);
    showState();
    // Its first work runs once the wizard has placed it.
    QTimer::singleShot(0, m_flow, &QuestionsFlow::prepare);
}

void QuestionsStep::showState() {
    const SessionSetup setup = m_setup.value();
    const bool own = setup.questionSource == Source::list;
    const qsizetype lines = setup.questionList().size();

    const std::optional<CoachPlan::Progress> progress = m_flow->progress();
    m_readiness->setVisible(progress && progress->total >= 1);
    if (progress) {
        setNaturalText(m_total, QStringLiteral("%1 questions").arg(progress->total));
        m_strong->setText(QStringLiteral("%1 strong").arg(progress->strong));
        m_good->setText(QStringLiteral("%1 good").arg(progress->good));
        m_needsWork->setText(QStringLiteral("%1 need work").arg(progress->needsWork));
        setNaturalText(m_notPractised, QStringLiteral("%1 not practised").arg(progress->notPractised));
    }
    const std::optional<CoachPlan::Readiness> readiness = m_flow->readiness();
    m_score->setVisible(readiness.has_value());
    if (readiness)
        m_score->setText(QStringLiteral("Readiness %1 · %2").arg(readiness->score).arg(readiness->band));

    m_source->setCurrentIndex(own ? 1 : 0);
    m_suggested->setVisible(!own);
    m_ownList->setVisible(own);
    {
        const QSignalBlocker quiet(m_count);
        m_count->setValue(int(setup.questionCount));
    }
    const bool generating = m_flow->isGenerating();
    m_fetch->setText(generating  ? QStringLiteral("Choosing questions…")
                     : lines > 0 ? QStringLiteral("Get more")
                                 : QStringLiteral("Get questions"));
    m_fetch->setEnabled(!generating);
    m_spinner->setVisible(generating);

    m_error->setText(m_flow->error().value_or(QString()));
    m_error->setVisible(m_flow->error().has_value());

    m_list->setText(setup.questionsText);
    m_list->setEarlierCut(m_setup.questionsCut());
    m_list->setNotes(own ? QMap<QString, QString>() : m_flow->reasons());
    m_list->setVisible(own || lines > 0);
    m_listCount->setText(lines == 1 ? QStringLiteral("1 question")
                                    : QStringLiteral("%1 questions").arg(lines));
    m_listCount->setVisible(own || lines > 0);
    m_followUps->setChecked(setup.followUps);
    m_readAloud->setChecked(setup.readQuestionsAloud);
}

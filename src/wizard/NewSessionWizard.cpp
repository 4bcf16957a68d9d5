/*
 * Lays out the new-session sheet and turns clicks and keys into calls on WizardFlow, which holds
 * the step, the setup and the starting state. Control runs in a circle: a button or key calls the
 * flow, the flow signals back, and showStep or showFooter reads its state afresh and redraws
 * chips, step view and buttons. Nothing here decides which step comes next. When the wizard stands
 * in a Sheet, closing that sheet by whatever route ends in the flow's close, and the flow's
 * dismissRequested closes the sheet in turn. The flow is opened on show, once the surrounding
 * window is known, and closed at the latest by the destructor.
 */
#include "wizard/NewSessionWizard.h"

#include "engine/SessionModel.h"
#include "platform/WebLink.h"
#include "service/Account.h"
#include "ui/AppStyle.h"
#include "ui/Chip.h"
#include "ui/Divider.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Sheet.h"
#include "ui/SheetFrame.h"
#include "ui/SlimScrollBar.h"
#include "ui/TextLabel.h"
#include "wizard/CheckStep.h"
#include "wizard/LibraryStep.h"
#include "wizard/MaterialStep.h"
#include "wizard/QuestionsStep.h"
#include "wizard/StyleStep.h"
#include "wizard/TypeStep.h"
#include "wizard/WizardButton.h"
#include "wizard/WizardDrafts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Whether Return belongs to the widget with the focus: a text field keeps it, and a button
// presses itself (a check box is no button here: Return goes on to Next).
bool takesReturn(const QWidget* focus) {
    if (!focus)
        return false;
    // Check boxes and radio buttons are QAbstractButtons too, so they have to be excluded by name
    // here or they would count as buttons that press themselves.
    if (qobject_cast<const QAbstractButton*>(focus))
        return !qobject_cast<const QCheckBox*>(focus) && !qobject_cast<const QRadioButton*>(focus);
    // Only a combo box the user can type in counts as a text field; with a plain one focused,
    // Return goes on to the flow.
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
           qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

} // namespace

// Builds the fixed frame once; only the step view inside m_stepArea is replaced later. The widgets
// made here without a parent get theirs when the layouts holding them are installed on a widget.
// The flow is a child of the wizard and so lives until the base class destructor.
NewSessionWizard::NewSessionWizard(SessionModel& session, LanguageSupport& languages, Account& account,
                                   LibraryStore& library, StartFunction onStart, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_languages(languages)
    , m_account(account)
    , m_library(library)
    , m_flow(new WizardFlow(session, account, library, std::move(onStart), this))
    , m_chipRow(new QHBoxLayout)
    , m_stepArea(new QVBoxLayout)
    , m_scroll(new QScrollArea)
    , m_cancel(new WizardButton(QStringLiteral("Cancel")))
    , m_error(new TextLabel({}, 11, QFont::Normal, Palette::rose()))
    , m_back(new WizardButton(QStringLiteral("Back")))
    , m_next(new WizardButton(QStringLiteral("Next")))
    , m_start(new WizardButton(QStringLiteral("Start session"))) {
    setObjectName(QStringLiteral("NewSessionWizard"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Palette::background());
    p.setColor(QPalette::WindowText, Palette::text());
    setPalette(p);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new TextLabel(QStringLiteral("New session"), 17, QFont::DemiBold, Palette::text()),
                        1);
    // The sheet has no title bar whose close box would keep the draft: this one does.
    auto* closeBox = new PlainButton(QStringLiteral("xmark"), QStringLiteral("Close"));
    closeBox->setObjectName(QStringLiteral("closeBox"));
    closeBox->setSymbolSize(14);
    closeBox->setPadding(QMargins(3, 3, 3, 3));
    closeBox->setFocusPolicy(Qt::NoFocus);
    connect(closeBox, &QAbstractButton::clicked, this, [this] {
        // The way the sheet goes away tells the flow to keep the draft.
        if (m_sheet) {
            m_sheet->close();
        } else {
            // Outside a Sheet no dismissed signal reaches the flow, so it is closed by hand before
            // the window goes.
            m_flow->close();
            window()->close();
        }
    });
    titleRow->addWidget(closeBox, 0, Qt::AlignTop);
    header->addLayout(titleRow);
    m_chipRow->setSpacing(6);
    // Makes a chip for each raw value from 0 up to questions, whether or not the step is in force.
    // The values must run without gaps, since the optional is dereferenced unchecked, and a step
    // numbered after questions would get no chip, which showChips relies on finding.
    for (int raw = 0; raw <= rawValue(Step::questions); ++raw) {
        const Step step = *wizardStepFromRaw(raw);
        auto* chip = new Chip(stepTitle(step));
        chip->setObjectName(QStringLiteral("chip-") + stepTitle(step));
        m_chips.insert(step, chip);
        m_chipRow->addWidget(chip);
    }
    // Stays the last item of the row: showChips inserts its chips at indexes counted from 0, so
    // they land before this stretch and remain on the left.
    m_chipRow->addStretch();
    header->addLayout(m_chipRow);

    auto* content = new QWidget;
    m_stepArea->setContentsMargins(20, 20, 20, 20);
    content->setLayout(m_stepArea);
    auto* scroll = m_scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SlimScrollBar::apply(*scroll);
    scroll->setWidget(content);
    // Must follow setWidget, which turns the content's background filling on. With both off, the
    // wizard's own background colour shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    m_error->setMaxLines(2);
    m_error->setObjectName(QStringLiteral("libraryError"));
    m_start->setWidthTexts({QStringLiteral("Start session"), QStringLiteral("Starting…")});
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    // The platform's spacing between buttons, not the column's none.
    footer->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    footer->addWidget(m_cancel);
    footer->addWidget(m_error, 1);
    // Keeps Back, Next and Start at the right edge while the error label is hidden and its stretch
    // counts for nothing.
    footer->addStretch();
    footer->addWidget(m_back);
    footer->addWidget(m_next);
    footer->addWidget(m_start);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(header);
    column->addWidget(new Divider);
    column->addWidget(scroll, 1);
    column->addWidget(new Divider);
    column->addLayout(footer);

    connect(m_cancel, &QPushButton::clicked, m_flow, &WizardFlow::cancel);
    connect(m_back, &QPushButton::clicked, m_flow, [this] { m_flow->move(-1); });
    connect(m_next, &QPushButton::clicked, m_flow, [this] { m_flow->move(1); });
    connect(m_start, &QPushButton::clicked, m_flow, &WizardFlow::startPressed);
    connect(m_flow, &WizardFlow::stepChanged, this, &NewSessionWizard::showStep);
    connect(m_flow, &WizardFlow::footerChanged, this, &NewSessionWizard::showFooter);
    connect(m_flow, &WizardFlow::liveNoticeRequested, this, &NewSessionWizard::showLiveNotice);
    // Closes whatever is still up, the notice before the sheet it belongs to, and only then tells
    // the outside. Both pointers are QPointers, so one that has already been deleted is skipped.
    connect(m_flow, &WizardFlow::dismissRequested, this, [this] {
        if (m_liveNotice)
            m_liveNotice->close();
        if (m_sheet)
            m_sheet->close();
        Q_EMIT dismissRequested();
    });
    // The first view is built directly, without waiting for a stepChanged signal. It comes last
    // because it needs the chips, the layouts and the footer buttons.
    showStep();
}

// The flow still exists here, as children are deleted only in the base class destructor. It may
// have been closed already through the sheet, so its close has to bear a second call.
NewSessionWizard::~NewSessionWizard() {
    m_flow->close();
}

bool NewSessionWizard::hasDraft() {
    return WizardDrafts::hasDraft();
}

void NewSessionWizard::saveDraft(const SessionSetup& setup, Step step) {
    WizardDrafts::saveNewDraft(setup, step);
}

SessionSetup NewSessionWizard::loadLastSetup() {
    return WizardDrafts::loadLastSetup();
}

void NewSessionWizard::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; they are no new presentation and must not open the flow again.
    if (event->spontaneous())
        return;
    // Done at show time, not in the constructor, because window() gives the sheet only once the
    // wizard has been placed in it. It precedes open so that a dismissal is already being listened
    // for.
    followSheet();
    m_flow->open();
}

void NewSessionWizard::followSheet() {
    auto* sheet = qobject_cast<Sheet*>(window());
    // The second test keeps a repeated show from connecting the same sheet twice. In any other
    // window m_sheet stays null, and the close box takes its other path.
    if (!sheet || sheet == m_sheet)
        return;
    m_sheet = sheet;
    connect(sheet, &Sheet::dismissed, m_flow, &WizardFlow::close);
    connect(sheet, &Sheet::escapePressed, m_flow, &WizardFlow::cancel);
}

void NewSessionWizard::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The keypad's Enter carries KeypadModifier, so that one is masked out: keypad Enter leaves 0
    // and is handled, while Ctrl+Return leaves ControlModifier and falls through to QWidget.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // A focused field can ignore Return and let it climb up to here, hence the question about
        // the focus. Auto-repeat is dropped so that holding the key doesn't run through several
        // steps.
        if (!event->isAutoRepeat() && !takesReturn(QApplication::focusWidget()))
            m_flow->pressReturn();
        // Accepted even when nothing was pressed, so the key doesn't travel on to the parent
        // widgets.
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_flow->cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs on each stepChanged, also when the step itself is the same and only the list of steps may
// differ: then chips and footer are refreshed and the existing view stays, with its fields and
// focus.
void NewSessionWizard::showStep() {
    showChips();
    showFooter();
    const Step step = m_flow->step();
    if (m_shownStep == step)
        return;
    m_shownStep = step;
    // Hidden at once, so the layout stops giving it room, but deleted later: the step change may
    // have been triggered from inside this very view.
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
    }
    m_stepView = makeStepView(step);
    m_stepArea->addWidget(m_stepView);
    // Needed a second time, because showFooter also passes the starting and choice-asked states to
    // the step view, and the earlier call still saw the old one.
    showFooter();
    // A new step starts at its top, wherever the last one was scrolled.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Returns a view without a parent; adding it to m_stepArea gives it one. Role and resume share
// LibraryStep and differ only in the kind passed. CheckStep is told whether the session is live
// when it is made, not afterwards.
QWidget* NewSessionWizard::makeStepView(Step step) {
    WizardSetup& setup = m_flow->setup();
    switch (step) {
    case Step::type:
        return new TypeStep(setup);
    case Step::role:
        return new LibraryStep(setup, m_library, LibraryKind::roles());
    case Step::resume:
        return new LibraryStep(setup, m_library, LibraryKind::resumes());
    case Step::style:
        return new StyleStep(setup, m_languages, m_library);
    case Step::context:
        return new MaterialStep(setup, m_account);
    case Step::check:
        return new CheckStep(m_session, m_flow->value().kind == SessionSetup::Kind::live);
    case Step::questions:
        return new QuestionsStep(setup, m_library);
    }
    // Reached only by a value outside the enumerators; showStep needs a real widget to add.
    return new QWidget;
}

void NewSessionWizard::showChips() {
    const QList<Step>& steps = m_flow->steps();
    // Chips in the order of the steps in force; the others hidden.
    for (Chip* chip : std::as_const(m_chips))
        m_chipRow->removeWidget(chip);
    // All chips were taken out first, so position i is free of leftovers: with five steps the
    // chips take 0 to 4 and the stretch moves to 5. Removing a chip from the layout doesn't delete
    // it; it remains a child and can return later.
    for (qsizetype i = 0; i < steps.size(); ++i)
        m_chipRow->insertWidget(int(i), m_chips[steps[i]]);
    for (auto it = m_chips.cbegin(); it != m_chips.cend(); ++it) {
        Chip* chip = it.value();
        const bool shown = steps.contains(it.key());
        chip->setVisible(shown);
        if (!shown)
            continue;
        switch (m_flow->chipState(it.key())) {
        case WizardFlow::ChipState::current:
            chip->setColours(Palette::white(), Palette::accent());
            chip->setLabelFont(11, QFont::DemiBold);
            break;
        case WizardFlow::ChipState::before:
            chip->setColours(Palette::text(), Palette::surface());
            chip->setLabelFont(11, QFont::Normal);
            break;
        case WizardFlow::ChipState::after:
            chip->setColours(Palette::textSecondary(), Palette::surface());
            chip->setLabelFont(11, QFont::Normal);
            break;
        }
    }
}

// Derives the whole footer from the flow's present state, so it can be called at any time and in
// any number. Next and Start are never shown together: Start replaces Next on the sound check, and
// the default button moves along with it.
void NewSessionWizard::showFooter() {
    const Step step = m_flow->step();
    const bool starting = m_flow->isStarting();
    const std::optional<QString> error = m_flow->footerError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_back->setVisible(step != Step::type);
    m_back->setEnabled(!starting);
    m_next->setVisible(step != Step::check);
    m_next->setEnabled(m_flow->isNextEnabled());
    m_start->setVisible(step == Step::check);
    m_start->setEnabled(!starting);
    m_start->setText(starting ? QStringLiteral("Starting…") : QStringLiteral("Start session"));
    (step == Step::check ? m_start : m_next)->setDefault(true);
    // Before the first view exists the pointer is null and both casts give null, so these parts
    // are passed over.
    if (auto* check = qobject_cast<CheckStep*>(m_stepView.data()))
        check->setStarting(starting);
    if (auto* library = qobject_cast<LibraryStep*>(m_stepView.data()))
        library->setChoiceAsked(m_flow->isChoiceAsked());
}

// Asks without blocking: open() returns at once and the answer arrives through buttonClicked.
// While a notice is up, further requests are ignored; WA_DeleteOnClose deletes it after closing,
// which empties the QPointer and allows the next one.
void NewSessionWizard::showLiveNotice() {
    if (m_liveNotice)
        return;
    auto* notice = new QMessageBox(this);
    SheetFrame::apply(notice);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setObjectName(QStringLiteral("liveNotice"));
    notice->setTextFormat(Qt::PlainText);
    notice->setWindowTitle(QStringLiteral("Before your first live interview"));
    notice->setText(QStringLiteral("Before your first live interview"));
    // Finds Qt's own title label by its internal object name. If no label has that name, the title
    // just keeps the box's font.
    if (auto* title = notice->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        title->setFont(AppStyle::font(14, QFont::DemiBold));
    notice->setInformativeText(QStringLiteral(
        "Kestrova listens to the call on your computer and turns what the interviewer says into text. "
        "Laws on listening to or transcribing calls differ between countries and states, and some "
        "employers don't allow AI help in interviews.\n\nYou're responsible for telling the other "
        "people on the call and getting their consent where the law requires it, and for following "
        "the interviewer's rules. If you're not sure it's allowed, don't use live answers."));
    // Without an icon the box still keeps an icon's column before the texts, which also takes
    // a share of the buttons' width: give that room to the texts, so they sit as far from the
    // left edge as from the right.
    if (auto* grid = qobject_cast<QGridLayout*>(notice->layout())) {
        grid->setHorizontalSpacing(0);
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (QSpacerItem* indent = grid->itemAt(i)->spacerItem())
                indent->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            else if (qobject_cast<QLabel*>(grid->itemAt(i)->widget()))
                grid->setColumnStretch(column, 1);
        }
        // A spacer's changeSize takes effect only after the layout has been invalidated.
        grid->invalidate();
    }
    // The wizard's buttons, with room around their labels (the box's own keep 3 px).
    auto* accept = new WizardButton(QStringLiteral("I understand, start"));
    auto* terms = new WizardButton(QStringLiteral("Read the terms"));
    notice->addButton(accept, QMessageBox::AcceptRole);
    notice->addButton(terms, QMessageBox::ActionRole);
    // As the only button with the reject role, it is also what Escape presses in a message box.
    notice->addButton(new WizardButton(QStringLiteral("Cancel")), QMessageBox::RejectRole);
    notice->setDefaultButton(accept);
    // Only the accept button lets the flow go on. Reading the terms closes the notice as well,
    // like Cancel, without accepting it.
    connect(notice, &QMessageBox::buttonClicked, m_flow, [this, accept, terms](QAbstractButton* button) {
        if (button == accept) {
            m_flow->acceptLiveNotice();
        } else if (button == terms) {
            const QUrl url = Account::termsURL();
            if (isWebLink(url))
                QDesktopServices::openUrl(url);
        }
    });
    m_liveNotice = notice;
    notice->open();
}

// The widget kit on one page: every button variant enabled and disabled, cards, chips, the
// segmented picker, the switch, prompter lines of each kind, the model picker, the logo and
// every symbol of the icon table.
#include "RunTask.h"
#include "Screenshots.h"
#include "model/SessionSetup.h"
#include "service/LibraryStore.h"
#include "ui/AppStyle.h"
#include "ui/Card.h"
#include "ui/Chip.h"
#include "ui/Divider.h"
#include "ui/FillButton.h"
#include "ui/Icons.h"
#include "ui/LogoMark.h"
#include "ui/ModelPicker.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/PrompterLineWidget.h"
#include "ui/SegmentedPicker.h"
#include "ui/TextLabel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Headings come from here both for section() and for the parts that build their own layout, so a
// change of size or colour reaches the whole page. The text is passed in capitals by the callers.
TextLabel* caption(const QString& text) {
    return new TextLabel(text, 11, QFont::DemiBold, Palette::accentSoft());
}

// A section of the page: its caption, then what the caller adds to the column.
QVBoxLayout* section(QWidget* box, const QString& title) {
    // Giving the layout its box at once means that widgets added to the column later become
    // children of the box and are deleted with it.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(caption(title));
    return column;
}

// Adds a horizontal line to a column made by section(). The column already sits on its box, so
// widgets put in the returned layout get that box as their parent, and the caller has nothing to
// delete.
QHBoxLayout* row(QVBoxLayout* column, int spacing = 6) {
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing);
    column->addLayout(line);
    return line;
}

// The button has no parent yet: the caller must add it to a layout, which then sets its owner.
// Enabled state and symbol are set in one place so that the rows in buttons() differ just in their
// arguments.
FillButton* fill(const QString& text, FillButton::Variant variant, bool enabled = true,
                 const QString& symbol = {}) {
    auto* button = new FillButton(text, variant);
    button->setEnabled(enabled);
    button->setSymbol(symbol);
    return button;
}

// Builds the button section from four rows, one per group: primary, secondary, session controls
// and plain buttons. Enabled and disabled forms of a variant stand side by side so that a change
// of style shows in both.
QWidget* buttons() {
    auto* box = new QWidget;
    QVBoxLayout* column = section(box, QStringLiteral("BUTTONS"));
    using V = FillButton::Variant;
    QHBoxLayout* primary = row(column);
    primary->addWidget(fill(QStringLiteral("Start"), V::primary));
    primary->addWidget(fill(QStringLiteral("Answer now"), V::primary, true, QStringLiteral("bolt.fill")));
    primary->addWidget(fill(QStringLiteral("Thinking…"), V::primary, false));
    QHBoxLayout* secondary = row(column);
    auto* repeat = fill(QStringLiteral("Repeat"), V::secondary, true, QStringLiteral("speaker.wave.2"));
    // Replaces the variant's own label font. The disabled twin below gets the same font, so the
    // two differ by their state and text and not by their type size.
    repeat->setLabelFont(12, QFont::Medium);
    secondary->addWidget(repeat);
    auto* asking = fill(QStringLiteral("Asking…"), V::secondary, false, QStringLiteral("speaker.wave.2"));
    asking->setLabelFont(12, QFont::Medium);
    secondary->addWidget(asking);
    QHBoxLayout* session = row(column);
    // Stretch 1 gives Stop the spare width of the row. The buttons after it have fixed sizes, 54
    // by 34 and 60 by 34, and keep them.
    session->addWidget(fill(QStringLiteral("Stop"), V::stop), 1);
    auto* clear = fill(QStringLiteral("Clear"), V::secondary);
    clear->setLabelFont(12, QFont::Medium);
    clear->setFixedSize(54, 34);
    session->addWidget(clear);
    auto* clearOff = fill(QStringLiteral("Clear"), V::secondary, false);
    clearOff->setLabelFont(12, QFont::Medium);
    clearOff->setFixedSize(54, 34);
    session->addWidget(clearOff);
    // Adds the toggle twice, checked first and then unchecked, so both looks of the variant are on
    // the page.
    for (bool on : {true, false}) {
        auto* onTop = fill(QStringLiteral("On top"), V::toggle);
        onTop->setLabelFont(12, QFont::Medium);
        onTop->setFixedSize(60, 34);
        onTop->setChecked(on);
        session->addWidget(onTop);
    }
    QHBoxLayout* plain = row(column, 10);
    plain->addWidget(
        new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options")));
    // The same button in the accent colour, which is how the panel's answer screenshots colour it
    // while its options are open.
    auto* optionsOpen =
        new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options"));
    optionsOpen->setColour(Palette::accentSoft());
    plain->addWidget(optionsOpen);
    plain->addWidget(new PlainButton(QStringLiteral("gearshape"), QStringLiteral("Settings")));
    auto* hide = new PlainButton(QStringLiteral("xmark"), QStringLiteral("Hide answer"));
    hide->setLabelFont(10, QFont::DemiBold);
    plain->addWidget(hide);
    // Starts from an empty button and fills it through the setters, so this path is drawn as well
    // as the two-argument constructor used above.
    auto* different = new PlainButton;
    different->setText(QStringLiteral("Different example"));
    different->setSymbol(QStringLiteral("arrow.triangle.2.circlepath"));
    different->setLabelFont(11, QFont::Medium);
    different->setColour(Palette::accentSoft());
    plain->addWidget(different);
    // Each thumb appears unselected and then selected. The selected ones use the filled symbol and
    // a colour of their own: accent for thumbs up, rose for thumbs down.
    const struct {
        const char* symbol;
        bool selected;
        QColor colour;
    } thumbs[] = {{"hand.thumbsup", false, Palette::textSecondary()},
                  {"hand.thumbsup.fill", true, Palette::accentSoft()},
                  {"hand.thumbsdown", false, Palette::textSecondary()},
                  {"hand.thumbsdown.fill", true, Palette::rose()}};
    for (const auto& thumb : thumbs) {
        auto* button = new PlainButton(QLatin1String(thumb.symbol), QStringLiteral("Rate"));
        button->setFixedSize(26, 22);
        button->setPadding(QMargins());
        button->setColour(thumb.colour);
        // A selected thumb gets a surface fill with 6 as the second argument, an unselected one
        // gets no colour. The std::optional has to be spelled out, because a plain QColor and
        // std::nullopt have no common type for the conditional.
        button->setFill(thumb.selected ? std::optional<QColor>(Palette::surface()) : std::nullopt, 6);
        plain->addWidget(button);
    }
    // Takes up the rest of the row, so the buttons stay together at its start instead of spreading
    // out.
    plain->addStretch();
    return box;
}

// Radius and outline width are parameters because the page shows two styles of card: radius 10
// with a selected outline of 2, and radius 8 with an outline of 1. The outline width is set on
// unselected cards too, so it is in place if the selection changes.
Card* card(const QString& title, const QString& detail, qreal radius, bool selected, qreal selectedWidth) {
    auto* box = new Card;
    box->setCornerRadius(radius);
    box->setSelected(selected);
    box->setSelectedOutlineWidth(selectedWidth);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(4);
    column->addWidget(new TextLabel(title, 14, QFont::DemiBold, Palette::text()));
    auto* text = new TextLabel(detail, 12, QFont::Normal, Palette::textSecondary());
    // Caps the detail text at two lines. The mock interview card below passes a text written to be
    // longer than that, which puts the cut on the page.
    text->setMaxLines(2);
    column->addWidget(text);
    return box;
}

QWidget* cardsAndChips() {
    auto* box = new QWidget;
    QVBoxLayout* column = section(box, QStringLiteral("CARDS"));
    // The three cards share one row with 10 between them: a selected one, an unselected one with a
    // long text, and a selected one in the smaller style.
    QHBoxLayout* cards = row(column, 10);
    cards->addWidget(
        card(QStringLiteral("Live interview"),
             QStringLiteral("A real interview on a video call. Kestrova listens and suggests answers."), 10,
             true, 2));
    cards->addWidget(
        card(QStringLiteral("Mock interview"),
             QStringLiteral("Practise out loud: questions are read to you, and the answer is cut "
                            "to two lines when it is much too long to fit here."),
             10, false, 2));
    cards->addWidget(
        card(QStringLiteral("Staff Engineer at Acme"), QStringLiteral("No details"), 8, true, 1));

    column->addWidget(caption(QStringLiteral("CHIPS")));
    QHBoxLayout* chips = row(column);
    const QStringList steps{QStringLiteral("Type"),     QStringLiteral("Role"),
                            QStringLiteral("Resume"),   QStringLiteral("Answers"),
                            QStringLiteral("Material"), QStringLiteral("Sound check")};
    // Draws the steps as if the third were current. Indexes 0 and 1 (Type, Role) use the normal
    // text colour, index 2 (Resume) is white on accent in a heavier font, and 3 to 5 use the
    // secondary colour. Reordering the list moves the highlight to another name.
    for (int i = 0; i < steps.size(); ++i) {
        auto* chip = new Chip(steps[i]);
        if (i == 2) {
            chip->setLabelFont(11, QFont::DemiBold);
            chip->setColours(Palette::white(), Palette::accent());
        } else {
            chip->setColours(i < 2 ? Palette::text() : Palette::textSecondary(), Palette::surface());
        }
        chips->addWidget(chip);
    }
    // Adds a gap on top of the row's own spacing, which separates the step chips from the tinted
    // ones that follow in the same row.
    chips->addSpacing(12);
    const std::pair<QString, QColor> counts[] = {{QStringLiteral("3 strong"), strengthGreen()},
                                                 {QStringLiteral("2 good"), Palette::accentSoft()},
                                                 {QStringLiteral("1 needs work"), Palette::amber()},
                                                 {QStringLiteral("No answer"), Palette::rose()}};
    for (const auto& [text, colour] : counts) {
        auto* chip = new Chip(text);
        chip->setPadding(6, 2);
        // These chips set a single tint where the step chips set text and background colours
        // separately, so both ways of colouring a chip are on the page.
        chip->setTint(colour);
        chips->addWidget(chip);
    }
    chips->addStretch();
    return box;
}

QWidget* pickers(ViewFixture& fx) {
    auto* box = new QWidget;
    QVBoxLayout* column = section(box, QStringLiteral("SEGMENTED PICKERS · MODEL PICKER"));
    QHBoxLayout* segments = row(column, 12);
    auto* tabs = new SegmentedPicker({QStringLiteral("Answer"), QStringLiteral("Transcript")});
    // This picker uses the small control size and the next one keeps its default, so the two sizes
    // can be compared in one row.
    tabs->setControlSize(SegmentedPicker::ControlSize::small);
    segments->addWidget(tabs);
    auto* length =
        new SegmentedPicker({QStringLiteral("Short"), QStringLiteral("Medium"), QStringLiteral("Long")});
    // Indexes start at 0, so this selects Medium, the middle segment.
    length->setCurrentIndex(1);
    segments->addWidget(length);
    segments->addStretch();

    // Refreshes the library's models before the pickers are made, since the three of them read the
    // same library and two are given a model to find in it.
    runTask(fx.library().refreshModels());
    QHBoxLayout* models = row(column, 12);
    auto* chosen = new ModelPicker(fx.library());
    chosen->setSelectedModel(QStringLiteral("claude-haiku-4-5"));
    models->addWidget(chosen);
    // This id is the one the model menu screenshot uses for a stored model that the library does
    // not list, so the picker has to show a choice outside its list.
    auto* missing = new ModelPicker(fx.library());
    missing->setSelectedModel(QStringLiteral("claude-opus-4-1"));
    models->addWidget(missing);
    // Gets no selected model, so it shows the state a new picker starts in.
    auto* standard = new ModelPicker(fx.library());
    models->addWidget(standard);
    models->addStretch();
    return box;
}

// The platform's own controls under the application's style, as the views use them for
// standard buttons, text fields and pop-up pickers.
QWidget* standardControls() {
    // These are plain Qt widgets, without a class of the kit. What sets them apart from stock Qt
    // is the application's style and palette, so a change there shows here first.
    auto* box = new QWidget;
    QVBoxLayout* column = section(box, QStringLiteral("STANDARD CONTROLS (FUSION, DARK PALETTE)"));
    QHBoxLayout* line = row(column, 8);
    auto* open = new QPushButton(QStringLiteral("Open Settings"));
    open->setAutoDefault(false);
    line->addWidget(open);
    auto* save = new QPushButton(QStringLiteral("Save"));
    // Fusion draws a default button differently from an ordinary one, so Save and Open Settings
    // show both looks.
    save->setDefault(true);
    line->addWidget(save);
    auto* disabled = new QPushButton(QStringLiteral("Saving…"));
    disabled->setEnabled(false);
    line->addWidget(disabled);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Type a question"));
    // Both text fields have stretch 1 and share the width that the buttons and the combo box leave
    // over. One shows its placeholder, the other real text.
    line->addWidget(field, 1);
    auto* filled = new QLineEdit(QStringLiteral("https://kestrova.example"));
    line->addWidget(filled, 1);
    auto* style = new QComboBox;
    style->addItems({QStringLiteral("Key points"), QStringLiteral("Conversational")});
    // Only the first entry gets an icon. A combo box filled from empty selects entry 0, so the
    // icon also shows in the closed control.
    style->setItemIcon(0, Icons::tintedIcon(QStringLiteral("list.bullet"), Palette::text()));
    line->addWidget(style);
    return box;
}

// Puts prompter lines on a card filled with the page background colour. Below them come the small
// style samples, which use the same widget at 11 pixels and are never marked as current.
QWidget* prompter() {
    auto* box = new Card;
    box->setFill(Palette::background());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(caption(QStringLiteral("PROMPTER LINES (19 PX, THIRD LINE CURRENT)")));
    // Each line stands for one form the widget has to lay out: a label alone, a bullet long enough
    // to wrap, a label with text after it, a numbered item with two spaces after the number, and
    // text with markup characters that must appear as typed.
    const QStringList lines{
        QStringLiteral("Situation:"),
        QStringLiteral("- The portal launch moved up three weeks, and the team had to decide "
                       "what \"done\" meant."),
        QStringLiteral("Action: I cut scope with the product owner."),
        QStringLiteral("2.  We shipped the core first"),
        QStringLiteral("Shown as written: <b>x</b><img src=\"y.png\"> & more")};
    for (int i = 0; i < lines.size(); ++i) {
        auto* line = new PrompterLineWidget(lines[i], i == 2, 19);
        line->setLineSpacing(3);
        line->setForeground(i < 2 ? Palette::withOpacity(Palette::textSecondary(), 0.45)
                                  : (i == 2 ? Palette::text() : Palette::withOpacity(Palette::text(), 0.72)));
        column->addWidget(line);
    }
    column->addWidget(caption(QStringLiteral("STYLE SAMPLE (11 PX)")));
    // The strings live in a temporary list that lasts until the loop ends, so holding them by
    // reference is fine.
    for (const QString& line :
         {QStringLiteral("First:"), QStringLiteral("- agree with the team what \"done\" means"),
          QStringLiteral("1. Agree what \"done\" means.")}) {
        auto* sample = new PrompterLineWidget(line, false, 11);
        sample->setForeground(Palette::withOpacity(Palette::text(), 0.9));
        column->addWidget(sample);
    }
    return box;
}

// Takes the names from the icon table itself, so a symbol added there appears on the page with no
// change here.
QWidget* symbols() {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // The caption fills row 0 across the four columns, which is why the symbols start in row 1.
    grid->addWidget(caption(QStringLiteral("SYMBOLS")), 0, 0, 1, 4);
    const QStringList names = Icons::symbols();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* image = new QLabel;
        // The pixmap is made for the widget's pixel ratio, so a 16-pixel symbol stays sharp on a
        // scaled display.
        image->setPixmap(Icons::pixmap(names[i], 16, Palette::text(), cell->devicePixelRatioF()));
        line->addWidget(image);
        line->addWidget(new TextLabel(names[i], 10, QFont::Normal, Palette::textSecondary()), 1);
        // Fills the grid row by row, four to a row. Symbol 5, for example, goes to row 1 + 5 / 4 =
        // 2 and column 5 % 4 = 1. The 4 must match the caption's column span.
        grid->addWidget(cell, 1 + i / 4, i % 4);
    }
    return box;
}

} // namespace

// Lays the sections out in two columns, with controls on the left and prompter lines and symbols
// on the right. The page owns what is added to it, so returning it hands over the whole tree.
KESTROVA_SCREENSHOT(kitGallery, "kit-gallery") {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* columns = new QHBoxLayout(page.get());
    columns->setContentsMargins(20, 20, 20, 20);
    columns->setSpacing(24);

    // This column is filled before it belongs to the page. Its widgets get the page as their
    // parent when addLayout attaches the column further down.
    auto* left = new QVBoxLayout;
    left->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // The logo is drawn at three sizes, centred on the header's height because the marks differ in
    // height.
    for (int side : {20, 44, 52})
        header->addWidget(new LogoMark(side), 0, Qt::AlignVCenter);
    auto* title = new TextLabel(QStringLiteral("Kestrova widget kit"), 20, QFont::DemiBold, Palette::text());
    header->addWidget(title, 1);
    left->addLayout(header);
    left->addWidget(buttons());
    left->addWidget(new Divider);
    left->addWidget(cardsAndChips());
    left->addWidget(new Divider);
    left->addWidget(pickers(fx));
    left->addWidget(new Divider);
    left->addWidget(standardControls());
    // Takes the spare height at the foot, so the sections keep their natural height and stay at
    // the top.
    left->addStretch();
    columns->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(prompter());
    right->addWidget(symbols());
    right->addStretch();
    columns->addLayout(right, 2);
    // Of the 1240 pixels, 40 go to the margins and 24 to the gap. The 1176 left are split 3 to 2,
    // about 706 for the left column and 470 for the right, as far as the contents' minimum widths
    // allow.
    page->resize(1240, 760);
    return page;
}

// The kit's popover and sheet over a panel-sized window, as the screenshots of later windows
// show them: composited at their places over the window.
#include "Screenshots.h"
#include "ui/Divider.h"
#include "ui/FillButton.h"
#include "ui/Palette.h"
#include "ui/PlainButton.h"
#include "ui/Popover.h"
#include "ui/Sheet.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A window of the panel's default size with a header row of icon buttons.
std::unique_ptr<QWidget> panelSizedWindow(PlainButton*& anchor) {
    // The window owns the button handed back through anchor, so that pointer is valid only as long
    // as the window lives.
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    window->resize(340, 600);
    auto* column = new QVBoxLayout(window.get());
    column->setContentsMargins(14, 30, 14, 14);
    auto* header = new QHBoxLayout;
    // Stretch 1 lets the title take the spare width, which pushes the two icon buttons to the far
    // end of the header.
    header->addWidget(new TextLabel(QStringLiteral("Staff Engineer"), 13, QFont::DemiBold, Palette::text()),
                      1);
    anchor = new PlainButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Answer options"));
    header->addWidget(anchor);
    header->addWidget(new PlainButton(QStringLiteral("gearshape"), QStringLiteral("Settings")));
    column->addLayout(header);
    column->addStretch();
    return window;
}

} // namespace

KESTROVA_SCREENSHOT(kitPopover, "kit-popover") {
    PlainButton* anchor = nullptr;
    std::unique_ptr<QWidget> window = panelSizedWindow(anchor);
    // Showing the window lays it out, so the anchor has its final place before the popover opens
    // at it.
    window->show();
    anchor->setColour(Palette::accentSoft());
    auto* popover = new Popover(anchor);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(2);
    auto* title = new TextLabel(QStringLiteral("What was wrong?"), 12, QFont::DemiBold, Palette::text());
    column->addWidget(title);
    // Comes on top of the column's spacing of 2 and sets the title apart from the reasons.
    column->addSpacing(4);
    for (const char* reason :
         {"Made something up", "Wrong example", "Didn't answer the question", "Too long"}) {
        auto* row = new PlainButton;
        row->setText(QLatin1String(reason));
        row->setColour(Palette::text());
        // Leading alignment starts the texts at a common edge, whatever their length, and follows
        // the layout direction.
        row->setContentAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        row->setPadding(QMargins(0, 4, 0, 4));
        column->addWidget(row);
    }
    column->addWidget(new Divider);
    auto* skip = new PlainButton;
    skip->setText(QStringLiteral("Skip"));
    skip->setLabelFont(12);
    skip->setPadding(QMargins(0, 4, 0, 4));
    skip->setContentAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    column->addWidget(skip);
    // With margins of 12 on both sides, a width of 220 leaves 196 for the rows. It is fixed before
    // opening, so the popover is placed with its final width.
    popover->setFixedWidth(220);
    popover->open();
    return window;
}

KESTROVA_SCREENSHOT(kitSheet, "kit-sheet") {
    PlainButton* anchor = nullptr;
    std::unique_ptr<QWidget> window = panelSizedWindow(anchor);
    window->show();
    // The sheet is built on the shown window and filled before present(), so it appears with its
    // contents in place.
    auto* sheet = new Sheet(window.get());
    // Smaller than the 340 by 600 window, so part of the window stays visible around the sheet.
    sheet->resize(300, 220);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 16);
    column->addWidget(new TextLabel(QStringLiteral("Settings"), 17, QFont::DemiBold, Palette::text()));
    column->addWidget(
        new TextLabel(QStringLiteral("A sheet: a window-modal dialog over its window, closed by "
                                     "Escape or with its window."),
                      12, QFont::Normal, Palette::textSecondary()));
    column->addStretch();
    auto* footer = new QHBoxLayout;
    // Pushes Done to the trailing end of the footer.
    footer->addStretch();
    footer->addWidget(new FillButton(QStringLiteral("Done")));
    column->addLayout(footer);
    sheet->present();
    return window;
}

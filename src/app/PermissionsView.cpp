#include "app/PermissionsView.h"

#include "app/PermissionsPoll.h"
#include "ui/Card.h"
#include "ui/FillButton.h"
#include "ui/Icons.h"
#include "ui/Palette.h"
#include "ui/TextLabel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 18;
} // namespace

PermissionsView::PermissionsView(SessionPlatform& platform, QWidget* parent)
    : Sheet(parent)
    , m_poll(new PermissionsPoll(platform, this)) {
    setObjectName(QStringLiteral("permissions"));
    setWindowTitle(QStringLiteral("Before your first session"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(
        new TextLabel(QStringLiteral("Before your first session"), 17, QFont::DemiBold, Palette::text()));
    heading->addWidget(
        new TextLabel(QStringLiteral("Kestrova needs three permissions. You only do this once."), 13,
                      QFont::Normal, Palette::textSecondary()));
    layout->addLayout(heading);
    for (Permissions::Kind kind : Permissions::allCases)
        layout->addWidget(buildRow(kind));

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    m_done = new FillButton;
    m_done->setObjectName(QStringLiteral("done"));
    footer->addWidget(m_done);
    layout->addLayout(footer);
    connect(m_done, &QAbstractButton::clicked, this, &QWidget::close);

    connect(m_poll, &PermissionsPoll::changed, this, &PermissionsView::refresh);
    // The polling lives exactly as long as the sheet is up; a request under way runs on.
    connect(this, &Sheet::dismissed, m_poll, &PermissionsPoll::stop);
    refresh();
    m_poll->start();
}

PermissionsView::~PermissionsView() = default;

QString PermissionsView::title(Permissions::Kind kind) {
    switch (kind) {
    case Permissions::Kind::microphone:
        return QStringLiteral("Microphone");
    case Permissions::Kind::speech:
        return QStringLiteral("Speech Recognition");
    case Permissions::Kind::screenRecording:
        break;
    }
    return QStringLiteral("Screen & System Audio Recording");
}

QString PermissionsView::description(Permissions::Kind kind) {
    switch (kind) {
    case Permissions::Kind::microphone:
        return QStringLiteral("To follow along as you read the answer.");
    case Permissions::Kind::speech:
        return QStringLiteral("To turn the conversation into text, on your computer.");
    case Permissions::Kind::screenRecording:
        break;
    }
    return QStringLiteral("To hear the other people on the call. Nothing on your screen is recorded.");
}

QWidget* PermissionsView::buildRow(Permissions::Kind kind) {
    auto* card = new Card;
    card->setObjectName(title(kind));
    card->setOutline(QColor());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    Row parts;
    parts.icon = new QLabel;
    parts.icon->setFixedSize(iconSize, iconSize);
    row->addWidget(parts.icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextLabel(title(kind), 13, QFont::DemiBold, Palette::text()));
    texts->addWidget(new TextLabel(description(kind), 12, QFont::Normal, Palette::textSecondary()));
    parts.problem = new TextLabel({}, 12, QFont::Normal, Palette::amber());
    parts.problem->setObjectName(QStringLiteral("problem"));
    texts->addWidget(parts.problem);
    // Height the row has beyond its texts (a taller button) stays under them, never between.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // A plain button, not the sheet's primary one; outlined, since its fill is the row's own.
    parts.button = new FillButton;
    parts.button->setVariant(FillButton::Variant::secondary);
    parts.button->setOutline(Palette::border());
    parts.button->setLabelFont(12);
    parts.button->setMinimumHeight(28);
    row->addWidget(parts.button, 0, Qt::AlignTop);
    connect(parts.button, &QAbstractButton::clicked, this, [this, kind] { m_poll->allow(kind); });
    m_rows.insert(int(kind), parts);
    return card;
}

void PermissionsView::refresh() {
    const std::optional<Permissions::Kind> asking = m_poll->asking();
    for (Permissions::Kind kind : Permissions::allCases) {
        const Row& parts = m_rows[int(kind)];
        const bool granted = m_poll->isGranted(kind);
        parts.icon->setPixmap(granted ? Icons::pixmap(QStringLiteral("checkmark.circle.fill"), iconSize,
                                                      Palette::accent(), devicePixelRatioF())
                                      : Icons::pixmap(QStringLiteral("circle"), iconSize,
                                                      Palette::textSecondary(), devicePixelRatioF()));
        // What is wrong shows once the machine has answered, never as a guess.
        const bool missing = m_poll->hasAnswered() && !granted;
        parts.problem->setText(missing ? Permissions::refusalText(kind, m_poll->settingsOpened(kind))
                                       : QString());
        parts.problem->setVisible(missing);
        // "Allow" promises a place to allow it in; without a settings tool asking only looks again.
        const QString ask =
            m_poll->canOpenSettings(kind) ? QStringLiteral("Allow") : QStringLiteral("Check again");
        parts.button->setText(asking == kind ? QStringLiteral("Waiting…") : ask);
        parts.button->setVisible(!granted);
        parts.button->setEnabled(!asking);
    }
    m_done->setText(m_poll->allGranted() ? QStringLiteral("Continue") : QStringLiteral("Later"));
    fitHeight();
}

void PermissionsView::fitHeight() {
    // The sheet is as tall as its rows need, also after a row has changed: a height kept from
    // before would spread the space into the rows. Every layout inside, and the sheet's view of
    // each row, forgets what it measured: a row would otherwise give the height it had before
    // its texts changed.
    const QList<QLayout*> layouts = findChildren<QLayout*>();
    for (QLayout* each : layouts)
        each->invalidate();
    const QList<Card*> rows = findChildren<Card*>();
    for (Card* row : rows)
        row->updateGeometry();
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalSizeHint().height();
    if (height > 0 && height != this->height())
        setFixedHeight(height);
}

void PermissionsView::keyPressEvent(QKeyEvent* event) {
    // "Later" or "Continue" is the sheet's default: Return closes it in both states.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        close();
        return;
    }
    Sheet::keyPressEvent(event);
}

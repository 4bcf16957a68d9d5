#pragma once

#include "audio/Permissions.h"
#include "ui/Sheet.h"

#include <QHash>

class FillButton;
class PermissionsPoll;
class QLabel;
class SessionPlatform;
class TextLabel;

// The sheet "Before your first session": the three things every session needs of this
// computer, each with its state kept current while the sheet is open, what to do about a
// missing one, and a button that asks again. "Allow" (which opens the sound settings where
// they can help) appears only for the kinds sound settings can set right; the speech model is
// a package to install, so its row offers "Check again". Closes with "Continue" once all are
// there, with "Later" before that, or with Return or Escape.
class PermissionsView : public Sheet {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 500;

    PermissionsView(SessionPlatform& platform, QWidget* parent);
    ~PermissionsView() override;

    PermissionsPoll& poll() { return *m_poll; }

    // The row texts.
    static QString title(Permissions::Kind kind);
    static QString description(Permissions::Kind kind);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Row {
        QLabel* icon = nullptr;
        TextLabel* problem = nullptr;
        FillButton* button = nullptr;
    };

    QWidget* buildRow(Permissions::Kind kind);
    void refresh();
    void fitHeight();

    PermissionsPoll* m_poll;
    QHash<int, Row> m_rows;
    FillButton* m_done = nullptr;
};

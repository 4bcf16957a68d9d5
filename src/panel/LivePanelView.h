#pragma once

#include "model/RawValue.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class Account;
class Coach;
class ElidingLabel;
class LibraryStore;
class MiniMeter;
class PanelSessionControls;
class PlainButton;
class Popover;
class QStackedWidget;
class SegmentedPicker;
class SessionModel;
class Sheet;
class TextLabel;
class TranscriptView;
class Windows;

// The content of the panel window of a running interview: a header (logo, the role's title,
// the elapsed time, the answer-options and settings buttons), a mode bar (level meters, or the
// mock interview's counter, and the Answer/Transcript tabs), the answer or the live transcript,
// and the session controls.
//
// It shows what the session engine and its coach publish; its own state is the tab and
// whether the settings sheet or the answer-options popover is open. It switches to the answer
// when a new question arrives (not when an answer is cleared), and hands over to the home
// window when the session stops. Ctrl+Comma opens the settings.
class LivePanelView : public QWidget {
    Q_OBJECT
public:
    // The panel's tabs, in the order of the tab picker.
    enum class Mode { answer, transcript };

    LivePanelView(SessionModel& session, Coach& coach, Windows& windows, LibraryStore& library,
                  Account& account, QWidget* parent = nullptr);
    ~LivePanelView() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    // Opens the settings sheet (closing the answer options first); nothing while it is open.
    void openSettings();
    // Opens or closes the answer-options popover.
    void toggleOptions();
    Sheet* settingsSheet() const;
    Popover* optionsPopover() const;

    // The panel window really closes (not a minimise): its sheet and popover go first, the
    // next opening starts on the answer, and a running session is stopped and saved; the
    // home window then comes back (once, as the session's stop brings it, or at once when
    // nothing runs).
    void panelClosed();

    // The part of the view that drags the window: the padding above the header.
    static constexpr int dragStripHeight = 30;

private:
    QWidget* makeHeaderBlock();
    QWidget* makeAnswerPage();
    void showTitle();
    void showModeBar();
    void showElapsed();
    void scheduleElapsedTick();
    void onSuggestionChanged();
    void onRunningChanged();
    void closeOverlays();

    SessionModel& m_session;
    Coach& m_coach;
    Windows& m_windows;
    LibraryStore& m_library;
    Account& m_account;

    Mode m_mode = Mode::answer;
    // The last values seen, so that only their changes count.
    std::optional<QString> m_question;
    bool m_wasRunning = false;
    // The stop's hand-over to the home window is under way.
    bool m_handingOver = false;

    TextLabel* m_title = nullptr;
    ElidingLabel* m_elapsed = nullptr;
    PlainButton* m_optionsButton = nullptr;
    PlainButton* m_settingsButton = nullptr;
    ElidingLabel* m_counter = nullptr;
    MiniMeter* m_panelMeter = nullptr;
    MiniMeter* m_youMeter = nullptr;
    SegmentedPicker* m_tabs = nullptr;
    QStackedWidget* m_body = nullptr;
    TranscriptView* m_transcript = nullptr;
    PanelSessionControls* m_controls = nullptr;
    QPointer<Popover> m_options;
    QPointer<Sheet> m_settings;
    Clock::TimerId m_tick = 0;
    bool m_ticking = false;
};

template <> struct RawValues<LivePanelView::Mode> {
    static constexpr std::array values{std::pair{LivePanelView::Mode::answer, "Answer"},
                                       std::pair{LivePanelView::Mode::transcript, "Transcript"}};
};

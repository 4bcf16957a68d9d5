#pragma once

#include <QWidget>

class Account;
class BusySpinner;
class FillButton;
class PlainButton;
class QLabel;
class QLineEdit;
class SignInFlow;
class TextLabel;
class TransparentTitleBar;

// The whole home window while nobody is signed in: one card on a dark, softly lit
// background, in which the user asks for a one-time code by e-mail and then types it. The
// window has no frame meanwhile (TransparentTitleBar); it gets it back when the screen goes.
//
// Return runs the step's action wherever the focus is on the screen; a click on the
// background takes the focus from both fields. The settings (the service address above all)
// stay reachable while signed out, by the "Settings" link and Ctrl+Comma.
//
// While who is signed in is still unknown it shows what it waits for instead of the steps:
// the sign-in being read from the keyring, or the keyring that did not answer, with "Try
// again".
//
// Made afresh for every sign-out, so it starts with empty fields. Main thread only.
class SignInView : public QWidget {
    Q_OBJECT
public:
    explicit SignInView(Account& account, QWidget* parent = nullptr);
    ~SignInView() override;

    SignInFlow& flow() { return *m_flow; }
    // Gives the keyboard focus to the step's field (the e-mail, or the code once it is sent),
    // so that typing needs no click first; in a window not yet active, once it becomes active.
    void focusField();
    TransparentTitleBar& titleBar() { return *m_titleBar; }

Q_SIGNALS:
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildCard();
    void primaryAction();
    void refresh();

    SignInFlow* m_flow;
    TransparentTitleBar* m_titleBar;
    TextLabel* m_title = nullptr;
    TextLabel* m_subtitle = nullptr;
    QWidget* m_emailStep = nullptr;
    QLineEdit* m_emailField = nullptr;
    FillButton* m_sendButton = nullptr;
    QLabel* m_terms = nullptr;
    QWidget* m_codeStep = nullptr;
    QLineEdit* m_codeField = nullptr;
    FillButton* m_verifyButton = nullptr;
    PlainButton* m_differentEmail = nullptr;
    PlainButton* m_cancelSending = nullptr;
    QWidget* m_keyringStep = nullptr;
    BusySpinner* m_keyringSpinner = nullptr;
    FillButton* m_tryAgainButton = nullptr;
    TextLabel* m_message = nullptr;
    // The verified sign-in waits for the keyring's unlock prompt.
    TextLabel* m_keyringWait = nullptr;
};

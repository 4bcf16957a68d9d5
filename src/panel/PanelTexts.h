#pragma once

#include <QString>
#include <QStringList>

// The texts of the live panel that follow rules of their own, apart from the widgets that show
// them, so each rule is tested without pixels and lives in one place.
class PanelTexts {
public:
    // The header's title: the role's title, or "Interview" when it is empty.
    static QString title(const QString& roleTitle);

    // Time since the session started, counting up: "0:07", "12:34", and with hours in front
    // from one hour on, "1:02:03". A negative span (a clock set back) reads as 0:00.
    static QString elapsed(qint64 seconds);

    // The mock interview's counter: "Question 3 of 8", with " · Follow-up" while the question
    // is a follow-up; "Mock interview" while no session runs. The index is not clamped: it
    // shows the engine's state as it is, even past the end of a list edited meanwhile.
    static QString mockCounter(bool isRunning, int questionIndex, qsizetype questionCount, bool isFollowUp);

    // The transcript's hint while it is empty.
    static QString transcriptHint(bool isRunning);

    // Whether the mock interview ends with the next press of Next: the last listed question is
    // asked, and either it is a follow-up or no follow-up can come.
    static bool isFinishing(int questionIndex, qsizetype questionCount, bool isFollowUp, bool followUps);

    // The Next button's label: "Thinking…" while a follow-up is being fetched, "Finish" when
    // finishing, "Next question" on a follow-up, "Next" when a follow-up may come first, and
    // "Next question" otherwise.
    static QString nextLabel(bool isPreparingFollowUp, bool isFinishing, bool isFollowUp, bool followUps);

    // The Repeat button's label: "Asking…" while the question is read aloud.
    static QString repeatLabel(bool isSpeakingQuestion);
};

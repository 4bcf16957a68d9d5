#pragma once

#include "model/SessionSetup.h"

#include <QList>
#include <QWidget>

class LanguageSupport;
class LibraryStore;
class ModelPicker;
class QComboBox;
class QLabel;
class SegmentedPicker;
class StyleCard;
class TextLabel;
class WizardSetup;

// The answer style step: how suggested answers look (six style cards, the length and the
// text size), their language and the answer model. Every choice goes straight into the
// setup; the controls follow the setup in place and report only the user's choices.
//
// Made anew each time the user enters the step, it then loads the language list (once per
// process) and refreshes the answer models.
class StyleStep : public QWidget {
    Q_OBJECT
public:
    StyleStep(WizardSetup& setup, LanguageSupport& languages, LibraryStore& library,
              QWidget* parent = nullptr);

    // The languages the menu offers: the supported ones, after the setup's own when they
    // lack it.
    static QList<SessionSetup::English> languageChoices(const QList<SessionSetup::English>& available,
                                                        SessionSetup::English current);

private:
    void showSetup();
    void fillLanguages();
    void showModels();

    WizardSetup& m_setup;
    LanguageSupport& m_languages;
    LibraryStore& m_library;
    QList<StyleCard*> m_cards;
    SegmentedPicker* m_length;
    TextLabel* m_lengthCaption;
    SegmentedPicker* m_textSize;
    QLabel* m_sizeSample;
    QComboBox* m_language;
    QList<SessionSetup::English> m_languageChoices;
    ModelPicker* m_model;
    TextLabel* m_modelCaption;
    TextLabel* m_defaultModel;
};

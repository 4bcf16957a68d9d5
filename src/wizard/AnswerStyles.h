#pragma once

#include "model/SessionSetup.h"

#include <QList>
#include <QString>

// The six looks of a suggested answer as the answer style step offers them, in the order of
// SessionSetup::Structure, each with a sample answer drawn as the prompter draws it.
struct AnswerStyle {
    SessionSetup::Structure structure;
    QString title;
    QString symbol;
    QString description;
    QString sample;
};

const QList<AnswerStyle>& answerStyles();
const AnswerStyle& answerStyle(SessionSetup::Structure structure);

/*
 * Builds the fixed table of answer styles once and looks entries up in it by structure. Both
 * functions hand out references into that one static list, so a caller may hold on to them while
 * the program runs and gets no copy. The lookup goes through the same table the full list comes
 * from, so a style added or reworded there changes in both.
 */
#include "wizard/AnswerStyles.h"

// The list is built on the first call and reused afterwards.
const QList<AnswerStyle>& answerStyles() {
    using S = SessionSetup::Structure;
    // Each entry is filled by position: structure, title, symbol, description, sample. The last
    // four are all strings, so swapping two of them still compiles and shows the wrong text. The
    // line breaks in a sample separate its lines.
    static const QList<AnswerStyle> styles{
        {S::points, QStringLiteral("Key points"), QStringLiteral("list.bullet"),
         QStringLiteral(
             "Short headings with a few bullets to glance at. You speak in your own words and still cover "
             "every part."),
         QStringLiteral("First:\n- agree with the team what \"done\" means\n- ship the most important part "
                        "first\nExample:\n- portal launch moved up three weeks")},
        {S::conversational, QStringLiteral("Conversational"), QStringLiteral("text.bubble"),
         QStringLiteral("A full answer, written the way you'd say it. The teleprompter follows as you read."),
         QStringLiteral("When a deadline's tight, I start by agreeing with the team what \"done\" really "
                        "means.\nThen I split the work so the most important part ships first.")},
        {S::simple, QStringLiteral("Simple"), QStringLiteral("leaf"),
         QStringLiteral("Plain words and short sentences. Easy to read at a glance."),
         QStringLiteral(
             "I agree what must be done.\nI split the work into small parts.\nThe most important part "
             "goes out first.")},
        {S::human, QStringLiteral("More human"), QStringLiteral("face.smiling"),
         QStringLiteral("Relaxed and natural, like talking to a colleague. Doesn't sound scripted."),
         QStringLiteral(
             "Honestly, I try not to panic.\nI'll sit down with the team, work out what really has to "
             "ship, and get that out first.")},
        {S::steps, QStringLiteral("Step by step"), QStringLiteral("list.number"),
         QStringLiteral("Numbered steps in order. Good for \"how would you…\" questions."),
         QStringLiteral(
             "1. Agree what \"done\" means.\n2. Split the work into small pieces.\n3. Ship the most "
             "important part first.")},
        {S::star, QStringLiteral("STAR story"), QStringLiteral("star"),
         QStringLiteral(
             "Situation, task, action, result, for \"tell me about a time\" questions. Other questions "
             "get labels that suit them."),
         QStringLiteral(
             "Situation: a portal launch moved up three weeks.\nTask: deliver the core in time.\nAction: I "
             "cut scope with the product owner.\nResult: we launched on the new date.")},
    };
    return styles;
}

// Scans the table in order: star passes five entries and returns the sixth.
const AnswerStyle& answerStyle(SessionSetup::Structure structure) {
    for (const AnswerStyle& style : answerStyles())
        if (style.structure == structure)
            return style;
    // A structure with no entry gets the first style, key points, so the caller has a valid
    // reference whatever it asks for.
    return answerStyles().first();
}

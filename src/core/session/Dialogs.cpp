/*
 * Answers ScriptedDialogs' questions from its answer lists and records their texts. runOperation
 * wraps one operation so that running out of memory shows a message.
 */
#include "core/session/Dialogs.h"

#include "core/io/AppInfo.h"

#include <new>

namespace platform {

void ScriptedDialogs::message(const QString &text, const QString &)
{
    messages << text;
}

bool ScriptedDialogs::askYesNo(const QString &text, const QString &title)
{
    questions << text;
    titles << title;
    // Answers are taken from the front, so a script lists them in the order the questions come.
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

QString ScriptedDialogs::askText(const QString &prompt)
{
    questions << prompt;
    return textAnswers.isEmpty() ? QString() : textAnswers.takeFirst();
}

namespace {
QString nextAnswer(QStringList &answers)
{
    return answers.isEmpty() ? QString() : answers.takeFirst();
}
} // namespace

QString ScriptedDialogs::askOpenFile(const QString &title, const QString &startDir, const QString &)
{
    // Each entry joins the title and the starting place with '|'. All three file choosers take
    // their answers from the same fileAnswers list.
    questions << title + QLatin1Char('|') + startDir;
    return nextAnswer(fileAnswers);
}

QString ScriptedDialogs::askSaveFile(const QString &title, const QString &suggestedPath,
                                     const QString &)
{
    questions << title + QLatin1Char('|') + suggestedPath;
    return nextAnswer(fileAnswers);
}

QString ScriptedDialogs::askDirectory(const QString &title, const QString &startDir)
{
    questions << title + QLatin1Char('|') + startDir;
    return nextAnswer(fileAnswers);
}

QString outOfMemoryMessage()
{
    return QStringLiteral("NOT ENOUGH MEMORY: the operation was stopped before it finished");
}

void runOperation(Dialogs &dialogs, const std::function<void()> &operation)
{
    try {
        // Only std::bad_alloc is caught; any other exception passes on to the caller.
        operation();
    } catch (const std::bad_alloc &) {
        dialogs.message(outOfMemoryMessage());
    }
}

} // namespace platform

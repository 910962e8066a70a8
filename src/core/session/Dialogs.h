#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Modal questions and messages. Windows and operations reach the operator only through this,
// so tests can replace it with a scripted fake.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // A modal box with an OK button. An empty title means the program's caption "zimvel".
    virtual void message(const QString &text, const QString &title = QString()) = 0;
    // A Yes/No box with the critical-stop icon and No as the default button.
    virtual bool askYesNo(const QString &text, const QString &title) = 0;
    // A one-line input prompt; cancelling gives the empty text.
    virtual QString askText(const QString &prompt) = 0;
    // File choosers; cancelling gives the empty text. filter is in the toolkit's form
    // ("Pictures (*.png *.bmp)").
    virtual QString askOpenFile(const QString &title, const QString &startDir,
                                const QString &filter) = 0;
    virtual QString askSaveFile(const QString &title, const QString &suggestedPath,
                                const QString &filter) = 0;
    virtual QString askDirectory(const QString &title, const QString &startDir) = 0;
};

// Records every text shown and answers from a script. An exhausted script answers No and the
// empty text, as pressing Enter on the default button or cancelling would.
class ScriptedDialogs : public Dialogs
{
public:
    void message(const QString &text, const QString &title = QString()) override;
    bool askYesNo(const QString &text, const QString &title) override;
    QString askText(const QString &prompt) override;
    // The file choosers record their title and starting place in questions and answer from
    // fileAnswers.
    QString askOpenFile(const QString &title, const QString &startDir,
                        const QString &filter) override;
    QString askSaveFile(const QString &title, const QString &suggestedPath,
                        const QString &filter) override;
    QString askDirectory(const QString &title, const QString &startDir) override;

    QStringList messages;  // every message text, in order
    QStringList questions; // every Yes/No text and input prompt, in order
    QStringList titles;    // the title of every Yes/No box
    QList<bool> yesNoAnswers;
    QStringList textAnswers;
    QStringList fileAnswers;
};

// Runs one operation of a window (a click's handler). When memory runs out inside it
// (std::bad_alloc from a picture or a file far larger than expected), the operation ends with a
// message instead of ending the program.
void runOperation(Dialogs &dialogs, const std::function<void()> &operation);

// The message of such an operation.
QString outOfMemoryMessage();

} // namespace platform

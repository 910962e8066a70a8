#include "core/session/Dialogs.h"

#include "core/io/AppInfo.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include <new>

namespace platform {

void QtDialogs::message(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? programCaption() : title, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::askText(const QString &prompt)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, programCaption(), prompt,
                                                 QLineEdit::Normal, QString(), &ok);
    return ok ? answer : QString();
}

QString QtDialogs::askOpenFile(const QString &title, const QString &startDir, const QString &filter)
{
    return QFileDialog::getOpenFileName(m_parent, title, startDir, filter);
}

QString QtDialogs::askSaveFile(const QString &title, const QString &suggestedPath,
                               const QString &filter)
{
    return QFileDialog::getSaveFileName(m_parent, title, suggestedPath, filter);
}

QString QtDialogs::askDirectory(const QString &title, const QString &startDir)
{
    return QFileDialog::getExistingDirectory(m_parent, title, startDir);
}

void ScriptedDialogs::message(const QString &text, const QString &)
{
    messages << text;
}

bool ScriptedDialogs::askYesNo(const QString &text, const QString &title)
{
    questions << text;
    titles << title;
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
        operation();
    } catch (const std::bad_alloc &) {
        dialogs.message(outOfMemoryMessage());
    }
}

} // namespace platform

/*
 * Implements the Dialogs interface with modal Qt boxes parented to m_parent. Each method blocks,
 * in exec or in a static QFileDialog or QInputDialog call, until the user answers.
 */
#include "ui/widgets/QtDialogs.h"

#include "core/io/AppInfo.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace platform {

void QtDialogs::message(const QString &text, const QString &title)
{
    // An empty title falls back to the program's caption.
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? programCaption() : title, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    // No is both the default and the Escape answer, so Enter or Esc never confirms; only an
    // explicit Yes returns true.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::askText(const QString &prompt)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_parent, programCaption(), prompt,
                                                 QLineEdit::Normal, QString(), &ok);
    // A cancelled box gives an empty string, the same as an empty answer, so callers cannot tell
    // the two apart.
    return ok ? answer : QString();
}

QString QtDialogs::askOpenFile(const QString &title, const QString &startDir, const QString &filter)
{
    // The static QFileDialog calls return an empty string when the user cancels.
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

} // namespace platform

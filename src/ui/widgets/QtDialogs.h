/*
 * Declares the Qt implementation of Dialogs. It holds a parent pointer it does not own, and
 * setParent can change it after construction, so boxes opened later are placed over the new
 * parent.
 */
#pragma once

#include "core/session/Dialogs.h"

class QWidget;

namespace platform {

// The real boxes, centred over parent.
class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }
    void message(const QString &text, const QString &title = QString()) override;
    bool askYesNo(const QString &text, const QString &title) override;
    QString askText(const QString &prompt) override;
    QString askOpenFile(const QString &title, const QString &startDir,
                        const QString &filter) override;
    QString askSaveFile(const QString &title, const QString &suggestedPath,
                        const QString &filter) override;
    QString askDirectory(const QString &title, const QString &startDir) override;

private:
    // Not owned and may be null; a null parent gives boxes without a parent window.
    QWidget *m_parent;
};

} // namespace platform

/*
 * Moves pictures to and from the desktop clipboard through the toolkit, and keeps an in-memory
 * clipboard whose picture and text exclude each other.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform {

void SystemClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void SystemClipboard::setImage(const QImage &picture)
{
    QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

QImage SystemClipboard::image() const
{
    // Missing mime data, or data without an image, reads as the null image, the interface's
    // "nothing there".
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasImage())
        return {};
    return qvariant_cast<QImage>(data->imageData());
}

void FakeClipboard::clear()
{
    m_image = QImage();
    m_text.clear();
}

void FakeClipboard::setImage(const QImage &picture)
{
    m_image = picture;
    m_text.clear();
    // Only setImage calls are counted; clear() leaves the count as it is.
    ++m_setCount;
}

void FakeClipboard::setText(const QString &text)
{
    m_image = QImage();
    m_text = text;
}

} // namespace platform

/*
 * Reads pictures from clipboard data and puts pictures on the desktop clipboard or on an in-memory
 * one. Both readPicture methods pass their data to pictureFromMimeData, and each image() wraps
 * readPicture, turning any failure into a null image. FakeClipboard holds only one of an image, a
 * text or mime data at a time, because each setter clears the other two.
 */
#include "core/session/Clipboard.h"

#include "core/pictures/PictureFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <new>

namespace platform {

namespace {
const QString clipboardPicture = QStringLiteral("the picture on the clipboard");
} // namespace

Result<QImage> pictureFromMimeData(const QMimeData &data)
{
    try {
        // Another program's picture arrives as the bytes of an image file (image/png,
        // image/bmp, ...): decoded here with the size limits, not by the toolkit's unbounded
        // conversion. The first type that decodes, or refuses as too large, gives the answer.
        QStringList types;
        for (const QString &type : data.formats()) {
            if (type.startsWith(QLatin1String("image/")))
                types << type;
        }
        // PNG first: lossless and what most programs offer.
        types.sort();
        // Sorting gives the other types a fixed order, and then image/png moves to the front. It
        // is moved only when its index is above 0: at 0 it is already first, and -1 means it is
        // absent.
        if (const qsizetype png = types.indexOf(QStringLiteral("image/png")); png > 0)
            types.move(png, 0);
        QString firstFailure;
        for (const QString &type : types) {
            const QByteArray bytes = data.data(type);
            if (bytes.isEmpty())
                continue;
            Result<QImage> picture = decodePicture(bytes, clipboardPicture);
            // A too-large refusal ends the search, and the remaining types are not tried. Any
            // other failure keeps only the first message and goes on to the next type.
            if (picture || picture.kind() == FailureKind::TooLarge)
                return picture;
            if (firstFailure.isEmpty())
                firstFailure = picture.error();
        }
        // A picture this program put there is held as an image already.
        if (data.hasImage()) {
            const QImage picture = qvariant_cast<QImage>(data.imageData());
            // The size is checked before the null check, so an image over the limit fails with a
            // reason instead of being returned.
            if (picture.width() > MaxPictureSide || picture.height() > MaxPictureSide)
                return fail(
                    QStringLiteral("cannot read %1: %2")
                        .arg(clipboardPicture, tooLargeReason(picture.width(), picture.height())));
            if (!picture.isNull())
                return picture;
        }
        if (!firstFailure.isEmpty())
            return fail(firstFailure);
        return QImage();
    } catch (const std::bad_alloc &) {
        // When an allocation fails while the offered bytes are copied or decoded, the result is a
        // failure and the exception does not reach the caller.
        return fail(QStringLiteral("cannot read %1: not enough memory").arg(clipboardPicture));
    }
}

void SystemClipboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void SystemClipboard::setImage(const QImage &picture)
{
    QGuiApplication::clipboard()->setImage(picture, QClipboard::Clipboard);
}

Result<QImage> SystemClipboard::readPicture() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return QImage();
    return pictureFromMimeData(*data);
}

QImage SystemClipboard::image() const
{
    Result<QImage> picture = readPicture();
    return picture ? *picture : QImage();
}

FakeClipboard::FakeClipboard() = default;
FakeClipboard::~FakeClipboard() = default;

void FakeClipboard::clear()
{
    m_image = QImage();
    m_text.clear();
    m_data.reset();
}

void FakeClipboard::setImage(const QImage &picture)
{
    m_image = picture;
    m_text.clear();
    m_data.reset();
    // Only setImage counts, so a test can tell how many times a picture was put on the clipboard.
    ++m_setCount;
}

void FakeClipboard::setText(const QString &text)
{
    m_image = QImage();
    m_text = text;
    m_data.reset();
}

void FakeClipboard::setMimeData(std::unique_ptr<QMimeData> data)
{
    m_image = QImage();
    m_text.clear();
    m_data = std::move(data);
}

Result<QImage> FakeClipboard::readPicture() const
{
    // Mime data, when set, is read the way the system clipboard is read. Otherwise the stored
    // image is returned, which is null after clear or setText.
    if (m_data)
        return pictureFromMimeData(*m_data);
    return m_image;
}

QImage FakeClipboard::image() const
{
    Result<QImage> picture = readPicture();
    return picture ? *picture : QImage();
}

} // namespace platform

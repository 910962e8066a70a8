#pragma once

#include "core/io/Result.h"

#include <QImage>
#include <QString>

#include <memory>

class QMimeData;

namespace platform {

// The clipboard as the program uses it: pictures in and out. "Nothing there" is a null image.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setImage(const QImage &picture) = 0;
    // The picture on the clipboard, whatever image type its owner offers; null when none, and
    // null too when the picture there cannot be read (see readPicture).
    virtual QImage image() const = 0;
    // The picture on the clipboard: a null image when the clipboard holds none, a failure that
    // says why when it holds one that cannot be read ("... it is 30000 x 30000 pixels, too large
    // to read (at most 8192 x 8192)").
    virtual Result<QImage> readPicture() const { return image(); }
};

// The picture that clipboard data offers, read with the limits of every picture read: each
// image type offered is decoded from its bytes, its size checked from its header first. Null
// when the data offers no picture.
Result<QImage> pictureFromMimeData(const QMimeData &data);

// The desktop's CLIPBOARD selection. A picture put there is offered as an image, so other
// programs can paste it as PNG or BMP.
class SystemClipboard : public Clipboard
{
public:
    void clear() override;
    void setImage(const QImage &picture) override;
    QImage image() const override;
    Result<QImage> readPicture() const override;
};

// An in-memory clipboard for tests and benchmarks. Text put on it reads as no picture; data
// put with setMimeData is read as the system clipboard reads it.
class FakeClipboard : public Clipboard
{
public:
    FakeClipboard();
    ~FakeClipboard() override;
    void clear() override;
    void setImage(const QImage &picture) override;
    QImage image() const override;
    Result<QImage> readPicture() const override;
    void setText(const QString &text);
    void setMimeData(std::unique_ptr<QMimeData> data);
    QString text() const { return m_text; }
    int setCount() const { return m_setCount; }

private:
    QImage m_image;
    QString m_text;
    std::unique_ptr<QMimeData> m_data;
    int m_setCount = 0;
};

} // namespace platform

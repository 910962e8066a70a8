#pragma once

#include <QImage>
#include <QString>

namespace platform {

// The clipboard as the program uses it: pictures in and out. "Nothing there" is a null image.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void clear() = 0;
    virtual void setImage(const QImage &picture) = 0;
    // The picture on the clipboard, whatever image type its owner offers; null when none.
    virtual QImage image() const = 0;
};

// The desktop's CLIPBOARD selection. A picture put there is offered as an image, so other
// programs can paste it as PNG or BMP.
class SystemClipboard : public Clipboard
{
public:
    void clear() override;
    void setImage(const QImage &picture) override;
    QImage image() const override;
};

// An in-memory clipboard for tests and benchmarks. Text put on it reads as no picture.
class FakeClipboard : public Clipboard
{
public:
    void clear() override;
    void setImage(const QImage &picture) override;
    QImage image() const override { return m_image; }
    void setText(const QString &text);
    QString text() const { return m_text; }
    int setCount() const { return m_setCount; }

private:
    QImage m_image;
    QString m_text;
    int m_setCount = 0;
};

} // namespace platform

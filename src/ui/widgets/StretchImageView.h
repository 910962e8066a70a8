#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// An image view with stretch on: shows its picture scaled to the view's own size. Reading the
// picture back gives it unscaled. Without a picture it shows nothing, or, when it has an empty
// hint, a frame with the hint inside.
class StretchImageView : public QWidget
{
    Q_OBJECT
public:
    explicit StretchImageView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // What the view says while it has no picture: where its pictures come from.
    void setEmptyHint(const QString &hint);
    const QString &emptyHint() const { return m_emptyHint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QString m_emptyHint;
};

} // namespace platform

#pragma once

#include <QImage>
#include <QWidget>

namespace platform {

// An image view with stretch on: shows its picture scaled to the view's own size. Reading the
// picture back gives it unscaled.
class StretchImageView : public QWidget
{
    Q_OBJECT
public:
    explicit StretchImageView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace platform

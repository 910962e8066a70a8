#pragma once

#include <QPushButton>

namespace platform {

// A push button whose caption wraps onto several lines when it is wider than the button, as
// the main window's tall buttons ("multi part pictures", "make a zoom movie") need.
class CaptionButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CaptionButton(const QString &caption, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace platform

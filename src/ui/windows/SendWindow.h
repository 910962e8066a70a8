#pragma once

#include "core/sstv/Sender.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace txcompose {

// The picture going out as SSTV: drawn line by line as its scans begin (the lines still to come
// greyed), "line n of 496" and the time left, and "stop", which becomes "close" at the end. The
// program stays usable meanwhile. Closing the window stops the sending; the push-to-talk is
// released whenever it stops.
class SendWindow : public QWidget
{
    Q_OBJECT
public:
    SendWindow(const QImage &picture, std::unique_ptr<sstv::Sender> sender, QWidget *parent);
    ~SendWindow() override;

    sstv::Sender &sender() { return *m_sender; }
    QString statusText() const;
    // The picture as shown now.
    const QImage &shown() const { return m_shown; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(const sstv::SendProgress &progress);
    void ended(const platform::Status &outcome);

    QImage m_picture;
    QImage m_shown;
    std::unique_ptr<sstv::Sender> m_sender;
    QLabel *m_view = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_stop = nullptr;
    int m_linesShown = -1;
};

} // namespace txcompose

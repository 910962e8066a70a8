#pragma once

#include "core/sstv/Sender.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace txcompose {

// The picture going out as SSTV: drawn line by line as the sound device plays its scans (the
// lines still to come greyed), the mode, "line n of 496" and the time left, whether the
// push-to-talk is keyed, the Morse identification while it goes out, and "stop", which becomes
// "close" at the end. The end says what the device played: the whole picture, or the line it
// stopped at and why; a push-to-talk whose release the rig did not confirm is said in red. The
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
    QString keyingText() const;
    // How the sending ended; none while it goes on.
    const std::optional<sstv::SendOutcome> &outcome() const { return m_outcome; }
    // The picture as shown now.
    const QImage &shown() const { return m_shown; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showProgress(const sstv::SendProgress &progress);
    void ended(const sstv::SendOutcome &outcome);

    QImage m_picture;
    QImage m_shown;
    std::unique_ptr<sstv::Sender> m_sender;
    QLabel *m_view = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_keying = nullptr;
    std::optional<sstv::SendOutcome> m_outcome;
    QPushButton *m_stop = nullptr;
    int m_linesShown = -1;
};

} // namespace txcompose

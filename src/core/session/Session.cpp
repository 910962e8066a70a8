/*
 * Keeps the state of one program run and announces each change through a signal. Setters store the
 * value first and emit afterwards, so a slot sees the new value. setRunMarks, setZoomEnabled,
 * setSending and setPttNotReleased emit only on a real change. The others emit on each call,
 * except scrollStrip in a folder with no pictures.
 */
#include "core/session/Session.h"

#include "core/library/FolderIndex.h"
#include "core/movie/MovieFormat.h"

Session::Session(QString homeDir, platform::Clipboard &clipboard, platform::Dialogs &dialogs,
                 QObject *parent)
    : QObject(parent), m_homeDir(std::move(homeDir)), m_clipboard(clipboard), m_dialogs(dialogs)
{
}

void Session::setFullPicture(const QImage &picture)
{
    m_fullPicture = picture;
    emit fullPictureChanged(m_fullPicture);
}

void Session::showFrame(const QImage &frame)
{
    m_shownFrame = frame;
    emit frameShown(m_shownFrame);
}

void Session::selectSpeed(int speed)
{
    // Any value out of range becomes 0, meaning no speed is selected: 21 and -3 both give 0.
    m_speed = speed >= 1 && speed <= movie::SpeedCount ? speed : 0;
    emit speedSelected(m_speed);
}

void Session::setRunMarks(RunMarks marks)
{
    if (marks == m_state.runMarks)
        return;
    m_state.runMarks = std::move(marks);
    emit runMarksChanged();
}

void Session::setZoomEnabled(bool on)
{
    if (m_zoomEnabled == on)
        return;
    m_zoomEnabled = on;
    emit zoomEnabledChanged(on);
}

void Session::selectFolder(int n)
{
    MainState &state = m_state;
    state.index = store::readFolderIndex(m_homeDir, n);
    state.folderPath = store::folderDir(m_homeDir, n);
    state.folder = n;
    state.stripIndex = {0, 0, 0};
    if (state.index.count() > 0) {
        // The slash is added only when the index counts pictures.
        state.folderPath += QLatin1Char('/');
        // The first box takes entry 1 even when the list is shorter than the count says; the
        // others only entries that were read.
        const int read = int(state.index.thumbNames.size());
        for (int box = 1; box <= 3; ++box) {
            // For example, a count of 5 with two thumbnail names read gives the strip 1, 2, 0;
            // with no names read it gives 1, 0, 0.
            if (box == 1 || box <= read)
                state.stripIndex[size_t(box - 1)] = box;
        }
    }
    emit folderChanged(n);
}

void Session::scrollStrip(int v)
{
    const int max = m_state.index.count();
    if (max == 0)
        return;
    for (int box = 1; box <= 3; ++box) {
        const int i = v + box - 1;
        // Boxes past the last picture show none: with 7 pictures, v = 6 gives 6, 7, 0.
        m_state.stripIndex[size_t(box - 1)] = i <= max ? i : 0;
    }
    emit stripChanged();
}

void Session::showMessage(const QString &text)
{
    emit messageShown(text);
}

void Session::pause(qint64 steps) const
{
    // Without a recorder set, pause does nothing.
    if (m_pause)
        m_pause(steps);
}

void Session::setSending(const QString &mode)
{
    if (mode == m_sendingMode)
        return;
    m_sendingMode = mode;
    emit onAirChanged();
}

void Session::setPttNotReleased(const QString &message)
{
    if (message == m_pttNotReleased)
        return;
    m_pttNotReleased = message;
    emit onAirChanged();
}

#pragma once

#include "core/sstv/SstvReceiver.h"

#include <QImage>
#include <QMetaType>

#include <vector>

namespace sstv {

// A receiver at work as the receive window shows it, taken at one moment: where it stands, the
// picture so far, and the last samples it was fed (for the spectrum), from the sound card or
// from a recording being read on a thread of its own.
struct ReceiverSnapshot
{
    ReceiverStatus status;
    QImage pictureSoFar;        // null while no picture is coming in
    std::vector<qint16> recent; // the last samples fed, oldest first
    int sampleRate = 0;         // of recent; 0 when nothing was fed
};

} // namespace sstv

Q_DECLARE_METATYPE(sstv::ReceiverSnapshot)

#pragma once

#include <QByteArray>

namespace platform {

// True when JPEG data holds every line of its picture. A JPEG cut short still decodes (the
// decoder fills the lines it never got with grey), even when the cut file ends in an end marker
// of its own; such data is found here by running the entropy decoder over the whole picture at
// an eighth of its size, which is cheap. Data that is no JPEG at all is the caller's to refuse.
bool jpegComplete(const QByteArray &bytes);

} // namespace platform

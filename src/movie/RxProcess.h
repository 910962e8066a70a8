#pragma once

struct Desk;

namespace movie {

// "PROCESS RX PIC.": the received mosaic on the clipboard is size-tested and split into frames
// 001 to 016, ready for play. The clipboard keeps the picture; the full-size box receives it.
void processRx(Desk &desk);

} // namespace movie

#pragma once

struct Desk;

namespace movie {

// "save": the received mosaic on the clipboard becomes the next picture of the selected folder,
// a 160 x 120 thumbnail NN.bmp and the full picture NN.jpg, and the folder is selected again so
// the strip shows it. Leaves the work box at 164 x 124, so later splits cut 164 x 124 frames.
void saveReceivedPicture(Desk &desk);

} // namespace movie

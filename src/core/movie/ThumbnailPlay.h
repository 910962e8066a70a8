#pragma once

#include <QString>

class Session;

namespace movie {

// A click on thumbnail box 1, 2 or 3 (showsPicture: the box shows a picture). Outside
// multi-part mode the stored mosaic becomes frames 001 to 016 and ZOOM is enabled; in
// multi-part mode the picture is collected, or, once the collection is complete, the collected
// pictures are split into one long run.
void thumbnailClick(Session &session, int box, bool showsPicture);

// "multi part pictures": asks how many pictures and starts a collection. Returns false when the
// answer was refused and the mode is left as it was; the caller then keeps "END MULTI" as it is.
bool startMulti(Session &session);

// "END MULTI": back to normal play of 16 frames.
void endMulti(Session &session);

} // namespace movie

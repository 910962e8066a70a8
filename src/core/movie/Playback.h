#pragma once

#include <QtGlobal>

struct MainState;

class Session;

namespace movie {

// The pause between two frames for speed item index 0 ("1") to 19 ("20"), in steps of 100 ns:
// "9" pauses 750,000 steps (75 ms). No speed selected (index -1): no pause.
qint64 pauseCount(int speedIndex);

// Frames in the current run: 16, or 16 a picture of the multi-part run while it is on.
int runLength(const MainState &state);

// Waits steps x 100 ns of real time. The window keeps repainting but takes no user input
// meanwhile; clicks made during the wait are handled after playback.
void waitPauseSteps(qint64 steps);

// Plays the frame run in the play box, each frame loaded from its file just before it is shown
// and put on the clipboard, so the clipboard holds the last frame afterwards. Without a run
// (no or empty 001.bmp) it ends silently; a frame of the run that cannot be read ends it with a
// message naming the frame.
void play(Session &session);

} // namespace movie

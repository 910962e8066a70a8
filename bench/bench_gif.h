#pragma once

// Writes the GIF benchmark's photo frames 001.bmp .. count.bmp into dir, for timing another
// tool on the same frames. Returns the program's exit status.
int writeGifBenchFrames(const char *dir, const char *count);

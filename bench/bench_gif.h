#pragma once

// Writes the GIF benchmark's photo frames 001.bmp .. count.bmp into dir, for timing another
// tool on the same frames. Returns the program's exit status.
int writeGifBenchFrames(const char *dir, const char *count);

// Prints the PSNR in dB of the GIF at gif against the frames 001.bmp .. of dir (made by any
// tool from them). Returns the program's exit status.
int printGifPsnr(const char *dir, const char *gif);

// Run-length coding of a 320 x 200 picture: runs of (colour, count) in
// raster order, each run as long as its colour goes on, at most 255.
#pragma once

#include <cstdint>
#include <vector>

// Writes the runs into `picture` (64,000 bytes) from index 0 after filling
// it with 0. A count of 0 writes nothing; pixels past the end are dropped.
void DecodeRuns(const uint8_t* runs, int runCount, uint8_t* picture);
std::vector<uint8_t> EncodeRuns(const uint8_t* picture, int pixels);

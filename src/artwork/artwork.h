// The embedded artwork and the scene preparation that expands it.
#pragma once

#include <cstdint>

#include "scene_buffers.h"

inline constexpr int CloudBandWidth = RowBytes;
inline constexpr int CloudBandHeight = 50;
inline constexpr int CloudBandBytes = CloudBandWidth * CloudBandHeight;
inline constexpr int FarewellColumns = TextColumns;
inline constexpr int FarewellRows = 16;
inline constexpr int FarewellScreenBytes = FarewellColumns * FarewellRows * 2;
inline constexpr int PicturePaletteBytes = PaletteBytes;

// Baked from assets/ at build time (embedded_artwork.cpp in the build tree).
// PictureRuns: pairs of (colour, count) covering the picture in raster order.
extern const uint8_t PictureRuns[];
extern const int PictureRunCount;
extern const uint8_t CloudBand[CloudBandBytes];
extern const uint8_t PicturePalette[PicturePaletteBytes];
extern const uint8_t FarewellScreen[FarewellScreenBytes];

// Scene preparation, once, at start-up.
void DecodePicture();    // PictureRuns -> PictureBuffer
void BuildBands();       // four stacked copies of CloudBand -> BandBuffer
void LoadWorkPalette();  // PicturePalette -> WorkPalette

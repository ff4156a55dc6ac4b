// The generator draws to the sizes and colour numbers the rules and the
// program expect: a change on one side that the other does not follow
// stops the build here, not the baker at the next drawing.
#include "artwork.h"
#include "artwork_rules.h"
#include "canvas.h"
#include "farewell_text.h"

namespace art {

static_assert(kTitleWidth == artwork_rules::PictureWidth &&
              kTitleHeight == artwork_rules::PictureHeight);
static_assert(kBandWidth == artwork_rules::BandWidth && kBandHeight == artwork_rules::BandHeight);
static_assert(kTextColumns == artwork_rules::FarewellColumns &&
              kTextRows == artwork_rules::FarewellRows);
static_assert(std::tuple_size_v<Palette> == artwork_rules::PaletteEntries);
// The clouds' colours are the fade's, the first of them excepted (the
// picture's white), up to its last, their highlight.
static_assert(kCloudFirst == FirstFadedEntry + 1 && kCloudWhite == LastFadedEntry);
static_assert(kEmblemYellow < FirstFadedEntry);

}  // namespace art

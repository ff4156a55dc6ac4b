#include "picture_encoder.h"

std::unique_ptr<PictureEncoder> ChoosePictureEncoder(const TerminalTold& told,
                                                     PictureColours colours) {
    if (told.kittyGraphics) {
        return MakeKittyEncoder();
    }
    if (told.sixel) {
        return MakeSixelEncoder(MakeHalfBlockEncoder(colours));
    }
    return MakeHalfBlockEncoder(colours);
}

#include "picture_encoder.h"

std::unique_ptr<PictureEncoder> ChoosePictureEncoder(const TerminalTold& told, bool trueColour) {
    if (told.kittyGraphics) {
        return MakeKittyEncoder();
    }
    if (told.sixel) {
        return MakeSixelEncoder(MakeHalfBlockEncoder(trueColour));
    }
    return MakeHalfBlockEncoder(trueColour);
}

#include "picture_encoder.h"

std::unique_ptr<PictureEncoder> ChoosePictureEncoder(const TerminalTold& told, bool trueColour,
                                                     PictureAsked asked) {
    switch (asked) {
        case PictureAsked::Kitty:
            return MakeKittyEncoder();
        case PictureAsked::Sixel:
            return MakeSixelEncoder(MakeHalfBlockEncoder(trueColour));
        case PictureAsked::HalfBlocks:
            return MakeHalfBlockEncoder(trueColour);
        case PictureAsked::Standard256:
            return MakeHalfBlockEncoder(false);
        case PictureAsked::TrueColour:
            return MakeHalfBlockEncoder(true);
        case PictureAsked::TerminalsOwn:
            break;
    }
    if (told.kittyGraphics) {
        return MakeKittyEncoder();
    }
    if (told.sixel) {
        return MakeSixelEncoder(MakeHalfBlockEncoder(trueColour));
    }
    return MakeHalfBlockEncoder(trueColour);
}

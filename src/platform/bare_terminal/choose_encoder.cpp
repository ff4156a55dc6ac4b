/*
 * Picks one encoder from the user's request and the terminal's answers: a named way of drawing
 * wins whatever `told` says, and only TerminalsOwn lets the answers decide.
 */
#include "picture_encoder.h"

std::unique_ptr<PictureEncoder> ChoosePictureEncoder(const TerminalTold& told,
                                                     PictureColours colours, PictureAsked asked) {
    switch (asked) {
        case PictureAsked::Kitty:
            return MakeKittyEncoder();
        case PictureAsked::Sixel:
            return MakeSixelEncoder(MakeHalfBlockEncoder(colours));
        case PictureAsked::HalfBlocks:
            return MakeHalfBlockEncoder(colours);
        // From here the named depth replaces `colours`: Standard256 asked where `colours` is
        // Sixteen still gives 256.
        case PictureAsked::Sixteen:
            return MakeHalfBlockEncoder(PictureColours::Sixteen);
        case PictureAsked::Standard256:
            return MakeHalfBlockEncoder(PictureColours::Standard256);
        case PictureAsked::TrueColour:
            return MakeHalfBlockEncoder(PictureColours::TrueColour);
        case PictureAsked::TerminalsOwn:
            break;
    }
    // Tested before sixel, so a terminal telling of both gets Kitty.
    if (told.kittyGraphics) {
        return MakeKittyEncoder();
    }
    if (told.sixel) {
        return MakeSixelEncoder(MakeHalfBlockEncoder(colours));
    }
    return MakeHalfBlockEncoder(colours);
}

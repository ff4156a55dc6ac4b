/*
 * Chooses how to draw from environment strings and terminfo's colour count, with no state kept.
 * ColoursFor rules out terminals without escapes first, then lets COLORTERM outrank terminfo, and
 * falls back on the name in TERM only where terminfo has no entry.
 */
#include "terminal_colours.h"

#include <string_view>
#include <utility>

bool TermTakesEscapes(const char* term) {
    std::string_view type = term ? term : "";
    return !type.empty() && type != "dumb";
}

TerminalColours ColoursFor(const char* term, const char* colourTerm, int terminfoColours) {
    if (!TermTakesEscapes(term)) {
        return TerminalColours::NoEscapes;
    }
    // Not null here: the check above has turned a null `term` away.
    std::string_view type = term;
    std::string_view depth = colourTerm ? colourTerm : "";
    if (depth == "truecolor" || depth == "24bit") {
        return TerminalColours::TrueColour;
    }
    if (terminfoColours == NoTerminfoEntry) {
        return type.find("256color") != std::string_view::npos ? TerminalColours::Standard256
                                                               : TerminalColours::Sixteen;
    }
    // "xterm-direct" and its like give 2^24: colours as "38;2".
    if (terminfoColours >= 1 << 24) {
        return TerminalColours::TrueColour;
    }
    // A count of -1 or 8 gives Sixteen too.
    return terminfoColours >= 256 ? TerminalColours::Standard256 : TerminalColours::Sixteen;
}

std::optional<PictureAsked> PictureAskedFor(const char* value) {
    // Set but empty counts as unset, so nullopt is left for a word that is not in the list.
    if (!value || !*value) {
        return PictureAsked::TerminalsOwn;
    }
    constexpr std::pair<std::string_view, PictureAsked> Words[] = {
        {"halfblocks", PictureAsked::HalfBlocks}, {"16", PictureAsked::Sixteen},
        {"256", PictureAsked::Standard256},       {"24bit", PictureAsked::TrueColour},
        {"sixel", PictureAsked::Sixel},           {"kitty", PictureAsked::Kitty},
    };
    for (const auto& [word, asked] : Words) {
        if (word == value) {
            return asked;
        }
    }
    return std::nullopt;
}

#include "terminal_colours.h"

#include <cstdlib>
#include <string_view>
#include <utility>

bool TermTakesEscapes(const char* term) {
    std::string_view type = term ? term : "";
    return !type.empty() && type != "dumb";
}

TerminalColours ColoursFor(const char* term, const char* colourTerm) {
    if (!TermTakesEscapes(term)) {
        return TerminalColours::NoEscapes;
    }
    std::string_view type = term;
    std::string_view depth = colourTerm ? colourTerm : "";
    if (depth == "truecolor" || depth == "24bit") {
        return TerminalColours::TrueColour;
    }
    if (type.find("256color") != std::string_view::npos) {
        return TerminalColours::Standard256;
    }
    return TerminalColours::Sixteen;
}

TerminalColours TerminalColoursHere() {
    return ColoursFor(std::getenv("TERM"), std::getenv("COLORTERM"));
}

std::optional<PictureAsked> PictureAskedFor(const char* value) {
    if (!value || !*value) {
        return PictureAsked::TerminalsOwn;
    }
    constexpr std::pair<std::string_view, PictureAsked> Words[] = {
        {"halfblocks", PictureAsked::HalfBlocks}, {"256", PictureAsked::Standard256},
        {"24bit", PictureAsked::TrueColour},      {"sixel", PictureAsked::Sixel},
        {"kitty", PictureAsked::Kitty},
    };
    for (const auto& [word, asked] : Words) {
        if (word == value) {
            return asked;
        }
    }
    return std::nullopt;
}

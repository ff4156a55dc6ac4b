#include "terminal_colours.h"

#include <cstdlib>
#include <string_view>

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

#include "terminal_questions.h"

#include <string_view>

#include "platform/terminal/terminal_colours.h"

namespace {

constexpr std::string_view StatusQuestion = "\x1b[5n";
// A colour no terminal has in its palette set, then the SGR in force asked
// for: a terminal that draws 24-bit colour says it back as set; one that
// does not, as the nearest it has or not at all. The colours go back after.
constexpr std::string_view ColourQuestion = "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
constexpr std::string_view ColourSetBack = ";38;2;1;2;3;";
// The capabilities RGB and Tc, hex-encoded as XTGETTCAP wants them.
constexpr std::string_view CapabilityQuestion = "\x1bP+q524742;5463\x1b\\";
constexpr std::string_view CapabilityNames[] = {"524742", "5463"};
// A one-pixel image, only queried, never shown.
constexpr std::string_view KittyQuestion = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view KittyAnswer = "i=31;OK";
constexpr std::string_view SixelAttribute = "4";

// The setting as sent back, its fields between semicolons, colons as
// semicolons and empty fields gone: xterm answers "0;38:2::1:2:3m", others
// "38;2;1;2;3m"; both become ";0;38;2;1;2;3;" or ";38;2;1;2;3;".
std::string Normalised(std::string_view setting) {
    if (setting.ends_with('m')) {
        setting.remove_suffix(1);
    }
    std::string fields = ";";
    for (char c : setting) {
        c = c == ':' ? ';' : c;
        if (c != ';' || fields.back() != ';') {
            fields += c;
        }
    }
    if (fields.back() != ';') {
        fields += ';';
    }
    return fields;
}

bool ListsField(std::string_view fields, std::string_view wanted) {
    while (!fields.empty()) {
        size_t end = fields.find(';');
        if (fields.substr(0, end) == wanted) {
            return true;
        }
        fields.remove_prefix(end == std::string_view::npos ? fields.size() : end + 1);
    }
    return false;
}

bool NamesTrueColour(std::string_view capability) {
    std::string_view name = capability.substr(0, capability.find('='));
    for (std::string_view wanted : CapabilityNames) {
        if (name == wanted) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string TerminalQuestions(bool askPictureKinds) {
    std::string questions(StatusQuestion);
    if (askPictureKinds) {
        questions += ColourQuestion;
        questions += CapabilityQuestion;
        questions += KittyQuestion;
    }
    questions += AttributesQuestion;
    return questions;
}

TerminalTold WhatAnswersTell(const std::vector<TerminalAnswer>& answers) {
    TerminalTold told;
    for (const TerminalAnswer& answer : answers) {
        switch (answer.kind) {
            case TerminalAnswer::Status:
                told.answersStatus = true;
                break;
            case TerminalAnswer::Attributes:
                told.answered = true;
                told.sixel = ListsField(answer.text, SixelAttribute);
                break;
            case TerminalAnswer::CellSize:
            case TerminalAnswer::WindowCells:
                break;  // asked for apart, when the picture is fitted
            case TerminalAnswer::Setting:
                told.trueColour = told.trueColour ||
                                  Normalised(answer.text).find(ColourSetBack) != std::string::npos;
                break;
            case TerminalAnswer::Capability:
                told.trueColour = told.trueColour || NamesTrueColour(answer.text);
                break;
            case TerminalAnswer::Graphics:
                told.kittyGraphics = told.kittyGraphics || answer.text == KittyAnswer;
                break;
        }
    }
    return told;
}

bool CellsAnswerTold(const TerminalAnswer& answer, CellsTold& told) {
    if (answer.kind != TerminalAnswer::CellSize && answer.kind != TerminalAnswer::WindowCells) {
        return false;
    }
    int fields[2] = {0, 0};
    int count = 0;
    for (char c : answer.text) {
        if (c == ';' && count == 0 && fields[0] > 0) {
            ++count;
        } else if (c >= '0' && c <= '9' && fields[count] < 100000) {
            fields[count] = fields[count] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    if (count != 1 || fields[0] <= 0 || fields[1] <= 0) {
        return false;
    }
    if (answer.kind == TerminalAnswer::CellSize) {
        told.height = fields[0];
        told.width = fields[1];
    } else {
        told.rows = fields[0];
        told.columns = fields[1];
    }
    return true;
}

bool WorthAskingPictureKinds(const char* term) {
    if (!TermTakesEscapes(term)) {
        return false;
    }
    std::string_view type = term;
    auto family = [type](std::string_view name) {
        return type == name ||
               (type.starts_with(name) && (type[name.size()] == '.' || type[name.size()] == '-'));
    };
    return !family("linux") && !family("screen") && !family("tmux");
}

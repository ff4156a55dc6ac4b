// What the bare terminal asks the terminal once, as its picture starts, and
// what the answers tell: whether it answers at all (for flow control),
// whether it draws 24-bit colour where COLORTERM does not say, whether it
// draws images, and the size of its cells. The questions end with the
// primary device attributes, which every terminal answers: a terminal that
// keeps quiet about the rest is known at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal_keys.h"

struct TerminalTold {
    bool answered = false;       // the attributes came: the questions all came back
    bool answersStatus = false;  // the status question (CSI 5 n) was answered
    bool trueColour = false;     // a 24-bit colour set came back as set, or RGB or Tc is named
    bool sixel = false;          // the attributes list 4
    bool kittyGraphics = false;  // the kitty graphics query was answered OK
};

// The primary device attributes asked for (CSI c): every terminal that
// answers anything answers this, after all the questions before it.
inline constexpr std::string_view AttributesQuestion = "\x1b[c";

// The questions: the status, and where `askPictureKinds` the colour depth (DECRQSS of a colour just
// set, XTGETTCAP of RGB and Tc) and the kitty graphics query; then the fence.
std::string TerminalQuestions(bool askPictureKinds);

// What `answers` tell, in whatever order they came.
TerminalTold WhatAnswersTell(const std::vector<TerminalAnswer>& answers);

// "CSI 16 t" asks for the cell size, answered "CSI 6 ; height ; width t",
// "CSI 18 t" for the window's size in cells (which a pty may claim more
// than), answered "CSI 8 ; rows ; columns t"; the attributes follow as the
// fence.
inline constexpr std::string_view CellSizeQuestion = "\x1b[16t\x1b[18t\x1b[c";

// What a terminal tells of its cells; 0 where it tells nothing.
struct CellsTold {
    int width = 0, height = 0;  // a cell's pixels
    int columns = 0, rows = 0;  // the window's cells
};

// What a CellSize or WindowCells answer tells, into `told`: false where it
// is neither, or its text no "height;width" of two sizes above 0.
bool CellsAnswerTold(const TerminalAnswer& answer, CellsTold& told);

// Where the terminal could draw more than its TERM tells: not the Linux
// console, whose escapes differ and which draws neither images nor 24-bit
// colour; not GNU screen ("screen", "screen.xterm", "screen-256color"…),
// which draws neither either and leaves the questions' strings as a message
// over the picture's top row; nor tmux ("tmux-256color"), which answers
// none of them and shows the kitty query as its pane's title. Sixel images
// are told by the attributes, asked of every terminal.
bool WorthAskingPictureKinds(const char* term);

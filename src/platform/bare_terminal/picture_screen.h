// The screen the terminal's picture is drawn on, for every machine that
// draws it (the bare terminal, the Windows console): the alternate screen,
// blank, with the cursor hidden, and back again.
#pragma once

inline constexpr char EnterPictureBytes[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
// A synchronized update cut short (a frame half sent when the program
// ended, or flushed by a Ctrl+Z or Ctrl+C typed) is closed too, or the
// terminal would wait for its end; so is an image's string (ST first).
inline constexpr char LeavePictureBytes[] = "\x1b\\\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?1049l";
// A blank screen to draw on anew (after a resize).
inline constexpr char ClearPictureBytes[] = "\x1b[0m\x1b[2J";

// Writing to and asking about the terminal (or whatever file) the program
// was started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Writes all of `bytes`, waiting while the descriptor is full; stops early
// only where nothing can be written at all (the console never fails the
// program).
void WriteAll(int fd, std::string_view bytes);
// Writes what the descriptor takes now without waiting; the bytes written.
// A terminal that has hung up (EIO) ends the run (NoteHangUp).
size_t WriteWhatFits(int fd, std::string_view bytes);

// The most cells a terminal can show: an 8K screen in a font of 4 x 8
// pixels has 1920 x 540. Any pty can claim more (up to 65535 x 65535).
inline constexpr int LargestTerminalColumns = 2000;
inline constexpr int LargestTerminalRows = 1000;

// The size of the terminal at `fd` in cells, no larger than the largest a
// terminal can show; false when it is no terminal or tells no size.
bool TerminalSize(int fd, int& columns, int& rows);

// The size in pixels of the text area of the terminal at `fd`, where it
// tells it along with its cells (xterm and tmux do); false where it does not.
bool TerminalPixelSize(int fd, int& width, int& height);

// Reads `input` one byte at a time, so that whatever follows an answer
// stays unread for the keys, handing each byte to `take` until it returns
// true, the input ends or `wait` milliseconds have gone by.
void ReadBytesUntil(int input, int wait, const std::function<bool(char)>& take);

// Asks the terminal at `output` for the size of its cells in pixels and
// reads its answer from `input`, waiting at most `wait` milliseconds: true
// with the size where it answered. Bytes read that are no part of the
// answers (keys typed meanwhile) are appended to `typed`; nothing after the
// answers is read. A program in the background asks nothing: reading the
// terminal would stop it.
bool AskCellPixelSize(int input, int output, int wait, int& width, int& height, std::string& typed);

// The terminal at `fd` is the program's to read and to change: its process
// group is the terminal's foreground, or the terminal is not the one whose
// jobs the shell controls (then there is no background to be in). False
// from the background, and once the terminal has hung up.
bool InForeground(int fd);

// Descriptor `fd` was opened for `access` (O_RDONLY, O_WRONLY) or for
// both: a terminal given as `0>/dev/tty` is one, but not for reading.
bool OpenFor(int fd, int access);

// Descriptors 0, 1 and 2 that the program was started without get
// /dev/null, before anything else opens a file: otherwise the next one
// opened (a display connection, say) would take the place of the console.
void KeepStandardDescriptorsTaken();

// The host's monotonic clock, in milliseconds since the first call.
uint64_t HostMilliseconds();

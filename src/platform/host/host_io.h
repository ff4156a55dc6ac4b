// Writing to and asking about the terminal (or whatever file) the program
// was started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Writes all of `bytes`, waiting while the descriptor is full; stops early
// only where nothing can be written at all (the console never fails the
// program).
void WriteAll(int fd, std::string_view bytes);
// Writes what the descriptor takes now without waiting; the bytes written.
size_t WriteWhatFits(int fd, std::string_view bytes);

// The size of the terminal at `fd` in cells; false when it is no terminal
// or tells no size.
bool TerminalSize(int fd, int& columns, int& rows);

// The size in pixels of the text area of the terminal at `fd`, where it
// tells it along with its cells (xterm and tmux do); false where it does not.
bool TerminalPixelSize(int fd, int& width, int& height);

// Asks the terminal at `output` for the size of its cells in pixels and
// reads its answer from `input`, waiting at most `wait` milliseconds: true
// with the size where it answered. Bytes read that are no part of the
// answers (keys typed meanwhile) are appended to `typed`; nothing after the
// answers is read. A program in the background asks nothing: reading the
// terminal would stop it.
bool AskCellPixelSize(int input, int output, int wait, int& width, int& height, std::string& typed);

// Descriptors 0, 1 and 2 that the program was started without get
// /dev/null, before anything else opens a file: otherwise the next one
// opened (a display connection, say) would take the place of the console.
void KeepStandardDescriptorsTaken();

// The host's monotonic clock, in milliseconds since the first call.
uint64_t HostMilliseconds();

// Writing to and asking about the terminal (or whatever file) the program
// was started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal/terminal_host.h"

// Writes all of `bytes`, waiting while the descriptor is full; stops early
// only where nothing can be written at all (the console never fails the
// program).
void WriteAll(int fd, std::string_view bytes);
// Writes what the descriptor takes now without waiting; the bytes written.
// A terminal that has hung up (EIO) ends the run (NoteHangUp).
size_t WriteWhatFits(int fd, std::string_view bytes);

// The terminal read or written has hung up (an end of input, EIO): the run
// ends at the next HostSignals::ActOn, as with SIGHUP. Async-signal-safe.
void NoteHangUp();
// Whether one has been noted since the last ForgetHangUp.
bool HangUpNoted();
void ForgetHangUp();

// The size of the terminal at `fd` in cells, no larger than the largest a
// terminal can show; false when it is no terminal or tells no size.
bool TerminalSize(int fd, int& columns, int& rows);

// The size in pixels of the text area of the terminal at `fd`, where it
// tells it along with its cells (xterm and tmux do); false where it does not.
bool TerminalPixelSize(int fd, int& width, int& height);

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

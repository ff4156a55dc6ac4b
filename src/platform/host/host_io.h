// Writing to and asking about the terminal (or whatever file) the program
// was started with.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Descriptors 0, 1 and 2 that the program was started without get
// /dev/null, before anything else opens a file: otherwise the next one
// opened (a display connection, say) would take the place of the console.
void KeepStandardDescriptorsTaken();

// The host's monotonic clock, in milliseconds since the first call.
uint64_t HostMilliseconds();

// The machines' waits (a sleep, the wait for the next refresh, the wait for
// a key), ended early by whatever they must answer at once: a signal that
// came (Ctrl+Z must give the terminal back before the shell draws its
// prompt) or, while the terminal's keys are read, a key typed.
#pragma once

#include <chrono>

// Makes what the handlers wake the waits with; before they are installed,
// once the standard descriptors are taken.
void PrepareHostWait();

// Wakes the wait under way, or the next one. Async-signal-safe: every
// handler of ours calls it.
void WakeHostWait();

// Waits until `until`, a WakeHostWait, or something to read at `input`
// (-1: none) while it is the program's to read.
void WaitForHostOrInput(std::chrono::steady_clock::time_point until, int input);

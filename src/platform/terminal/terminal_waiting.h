// Waiting on a terminal's host: the paced presenter's naps and waits as the
// host's waits, and the sleep loop of a machine that shows no refreshes.
// Each wait ends early for a signal, and for a key while `keysWatched()`
// (the keyboard is the program's): whoever waits answers the host and
// waits on.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/shared/host_waiting.h"
#include "terminal_host.h"

HostWaiting WaitingOn(TerminalHost& host, std::function<bool()> keysWatched);

// `answerHost` now and then until `milliseconds` have passed.
void SleepAnswering(TerminalHost& host, uint16_t milliseconds,
                    const std::function<void()>& answerHost);

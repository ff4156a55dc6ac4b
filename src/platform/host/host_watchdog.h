// The end of the process where the main thread cannot bring it about: it
// is stuck inside a library (waiting on a lock the library will never let
// go of, say, after its display went away) and neither polls nor waits
// where a signal or a lost display would end the run. A thread of its own
// watches two things, and ends the process from there, the host put back
// first as in any emergency (EndHostNow):
// - An ending signal that the run has not ended by within
//   EndingSignalPatience (host_watchdog.cpp): the process ends with the
//   signal's code. The
//   handler only writes a byte to the thread's pipe, which is
//   async-signal-safe; the patience covers the whole ordered ending (the
//   terminal's answers read, the window closed), so it cuts short only an
//   ending that could not have finished.
// - The display connection's socket hanging up (the compositor or the X
//   server gone): the run ends at once with the lost display's code and
//   line, whatever the main thread is doing. The socket is only polled for
//   the hang-up, never read: the libraries' reading stays theirs alone.
// The thread blocks every signal, so the handlers keep running on the
// program's own threads; it is started on first use and lasts as long as
// the process (after a fork, the child starts its own).
#pragma once

// Starts the thread, where it is not running yet: done before the
// handlers that call WatchdogEndsBy are installed.
void StartWatchdog();

// From a signal handler (async-signal-safe): the run must be over within
// EndingSignalPatience, or the watchdog ends it with `code` (1 to 255). The
// first such code is the one kept.
void WatchdogEndsBy(int code);

// The socket `fd` of the display connection is watched from now on: when it
// hangs up, the process ends with `code`, `line` said on standard error
// (kept by the caller, unchanged while watched).
void WatchDisplayConnection(int fd, int code, const char* line);
// Before the connection is closed: once this returns, `fd` is no longer
// watched and may be closed.
void StopWatchingDisplayConnection();

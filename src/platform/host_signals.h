// Signals from the host, for machines that run in a terminal or a desktop.
// SIGINT is a Ctrl-Break; SIGTERM and SIGHUP end the program at once with
// 128 plus the signal's number. The handlers only note the signal; machines
// act on it from ActOnHostSignals, which they call whenever they poll or wait.
#pragma once

void InstallHostSignals();
void RemoveHostSignals();
// NoteBreak for a SIGINT; ends the program for SIGTERM or SIGHUP.
void ActOnHostSignals();

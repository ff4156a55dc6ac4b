// Keys from a terminal: the bytes it sends for each key (plain
// characters, control codes, escape sequences, UTF-8) turned into the BIOS
// keystrokes the desktop window gives for the same keys.
//
// Bytes arrive in reads of any size, so a sequence may be split anywhere; its
// start waits in the parser until the rest comes. A lone ESC is both the Esc
// key and the start of every sequence: only a pause (the caller's Esc
// timeout, then FlushTerminalKeys) tells them apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/bios_keys.h"

struct TerminalKeyParser {
    std::string pending;  // bytes of a sequence not finished yet
    // The last byte was '\r': a '\n' right after it is the same Enter, even
    // when it comes in the next read.
    bool afterCarriageReturn = false;
    // The rest of an over-long sequence, still coming, is dropped with it.
    enum { NotDropping, DroppingCsi, DroppingSs3 } dropping = NotDropping;
};

// Appends one BiosKey per complete key in `bytes` (after what is pending) to
// `keys`; an unfinished sequence at the end stays pending. A sequence longer
// than 32 bytes is dropped whole, however its bytes are split into reads.
void ParseTerminalKeys(TerminalKeyParser& parser, std::string_view bytes,
                       std::vector<BiosKey>& keys);
// No more bytes came within the Esc timeout: a lone pending ESC becomes the
// Esc key; an unfinished sequence is dropped.
void FlushTerminalKeys(TerminalKeyParser& parser, std::vector<BiosKey>& keys);
bool HasPendingKey(const TerminalKeyParser& parser);

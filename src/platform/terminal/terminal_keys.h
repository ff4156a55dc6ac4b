// Keys from a terminal: the bytes it sends for each key (plain
// characters, control codes, escape sequences, UTF-8) turned into the BIOS
// keystrokes the desktop window gives for the same keys.
//
// Bytes arrive in reads of any size, so a sequence may be split anywhere; its
// start waits in the parser until the rest comes. A lone ESC is both the Esc
// key and the start of every sequence: only a pause (the caller's Esc
// timeout, then FlushTerminalKeys) tells them apart.
//
// The terminal's answers to questions come among the keys, on the same
// input: they are never keys, and the parser hands them over apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/bios_keys.h"

// An answer of the terminal's, found among the keys.
struct TerminalAnswer {
    enum Kind : uint8_t {
        Status,       // CSI 0 n: all sent before the question has been taken
        Attributes,   // CSI ? ... c, the primary device attributes: `text` after the '?'
        CellSize,     // CSI 6 ; height ; width t: `text` "height;width"
        WindowCells,  // CSI 8 ; rows ; columns t: `text` "rows;columns"
        Setting,      // DCS Ps $ r ... ST (DECRQSS): `text` after the "$r"
        Capability,   // DCS 1 + r ... ST (XTGETTCAP), a capability it has: `text` after "+r"
        Graphics,     // APC G ... ST (kitty graphics): `text` after the 'G'
    } kind;
    std::string text;
    bool operator==(const TerminalAnswer&) const = default;
};

struct TerminalKeyParser {
    std::string pending;  // bytes of a sequence not finished yet
    // The last byte was '\r': a '\n' right after it is the same Enter, even
    // when it comes in the next read.
    bool afterCarriageReturn = false;
    // The rest of an over-long sequence, still coming, is dropped with it.
    // A string (DCS, APC) is dropped up to its terminator, ESC \ or BEL; an
    // ESC that came last may be the start of that terminator.
    enum {
        NotDropping,
        DroppingCsi,
        DroppingSs3,
        DroppingString,
        DroppingStringEscape
    } dropping = NotDropping;
    // The answers found, in the order they came, for the caller to take.
    std::vector<TerminalAnswer> answers;
};

// Appends one BiosKey per complete key in `bytes` (after what is pending) to
// `keys`, and each answer to `parser.answers`; an unfinished sequence at the
// end stays pending. A sequence longer than its kind's bound (256 bytes for
// a CSI, 1024 for a DCS or APC string, 32 for an SS3) is dropped whole,
// however its bytes are split into reads. ESC P and ESC _ followed by more
// begin strings (the answers DCS and APC).
void ParseTerminalKeys(TerminalKeyParser& parser, std::string_view bytes,
                       std::vector<BiosKey>& keys);
// No more bytes came within the Esc timeout: a lone pending ESC becomes the
// Esc key, and ESC with one byte more Esc and that byte's key (an Alt key
// typed alone: Alt+[, Alt+Shift+P, Alt+_); a longer unfinished sequence is
// dropped, and so is its rest if it comes after all: it is never keys.
void FlushTerminalKeys(TerminalKeyParser& parser, std::vector<BiosKey>& keys);
bool HasPendingKey(const TerminalKeyParser& parser);
// What is pending could be the start of an answer (a CSI, DCS or APC).
bool MayBeAnswer(const TerminalKeyParser& parser);

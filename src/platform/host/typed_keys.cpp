/*
 * Turns bytes from standard input into keystrokes for the machine, stopping at the suspend key.
 * Read parses what was kept from an earlier call, then what the caller passes in, then what the
 * terminal has ready, and pushes the keys in that order. The parser and the time of the last input
 * live on between calls, so a split sequence or a lone ESC is settled by a later Read.
 */
#include "typed_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "host_io.h"
#include "host_signals.h"
#include "host_wait.h"
#include "platform/core/machine.h"
#include "platform/shared/bios_keys.h"

namespace {

constexpr auto EscTimeout = std::chrono::milliseconds(50);
// Answers nobody asked for (a window's terminal) are not kept for ever.
constexpr size_t MostKeptAnswers = 64;

}  // namespace

// Parses `bytes` up to the suspend key, keeping what follows it; true
// where it came.
bool TypedKeys::Parse(std::string_view bytes, int suspendKey, std::vector<BiosKey>& keys) {
    // A negative key means there is none to look for: npos then lets the whole of the bytes
    // through.
    size_t suspendAt =
        suspendKey < 0 ? std::string_view::npos : bytes.find(static_cast<char>(suspendKey));
    ParseTerminalKeys(parser_, bytes.substr(0, suspendAt), keys);
    if (suspendAt == std::string_view::npos) {
        return false;
    }
    // With "ab", the suspend key and "cd", the keys of "ab" are parsed, "cd" waits for the next
    // Read and the suspend key itself is dropped.
    afterSuspend_.append(bytes.substr(suspendAt + 1));
    return true;
}

bool TypedKeys::Read(std::string_view early, int suspendKey) {
    std::vector<BiosKey> keys;
    std::string waiting = std::move(afterSuspend_);
    // A moved-from string may still hold anything, so it is emptied before Parse appends to it.
    afterSuspend_.clear();
    waiting.append(early);
    bool suspend = false;
    if (!waiting.empty()) {
        suspend = Parse(waiting, suspendKey, keys);
        lastInput_ = Clock::now();
    }
    char bytes[256];
    // The foreground is asked about before every read, since reading from the background would
    // stop the program.
    while (!suspend && !inputEnded_ && InForeground(STDIN_FILENO)) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) {
            break;
        }
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;
            NoteHangUp();
            break;
        }
        if (n > 0) {
            suspend = Parse(std::string_view(bytes, static_cast<size_t>(n)), suspendKey, keys);
            lastInput_ = Clock::now();
        }
    }
    // Only bytes that arrive move lastInput_, so an ESC still pending at 30 ms becomes the Esc key
    // in the first Read from 50 ms on.
    if (!suspend && HasPendingKey(parser_) && Clock::now() - lastInput_ >= EscTimeout) {
        FlushTerminalKeys(parser_, keys);
    }
    for (const BiosKey& key : keys) {
        PushKeystroke(key.character, key.scanCode);
    }
    std::vector<TerminalAnswer>& answers = parser_.answers;
    if (answers.size() > MostKeptAnswers) {
        // The oldest go first: of 70 answers the first 6 are dropped.
        answers.erase(answers.begin(), answers.end() - MostKeptAnswers);
    }
    return suspend;
}

std::vector<TerminalAnswer> TypedKeys::TakeAnswers() {
    return std::exchange(parser_.answers, {});
}

void TypedKeys::Wait(int milliseconds) {
    WaitForHost(Clock::now() + std::chrono::milliseconds(milliseconds));
}

void WaitForTypedKey() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 50) <= 0) {
        return;
    }
    char byte;
    if (read(STDIN_FILENO, &byte, 1) != 1) {
        NoteBreak();  // the end of input: nothing more can come
        return;
    }
    // One byte is looked up by itself, past the parser, and one that stands for no key is dropped.
    std::optional<BiosKey> key = byte == '\n' ? KeyForName("enter") : KeyForCharacter(byte);
    if (key) {
        PushKeystroke(key->character, key->scanCode);
    }
}

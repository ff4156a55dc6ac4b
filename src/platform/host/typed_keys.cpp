#include "typed_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/core/machine.h"

namespace {

constexpr auto EscTimeout = std::chrono::milliseconds(50);
// Answers nobody asked for (a window's terminal) are not kept for ever.
constexpr size_t MostKeptAnswers = 64;

bool InForeground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

}  // namespace

void TypedKeys::Read(std::string_view early) {
    std::vector<BiosKey> keys;
    if (!early.empty()) {
        ParseTerminalKeys(parser_, early, keys);
        lastInput_ = Clock::now();
    }
    char bytes[256];
    while (!inputEnded_ && InForeground()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) <= 0) {
            break;
        }
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            inputEnded_ = true;
            NoteBreak();
            break;
        }
        if (n > 0) {
            ParseTerminalKeys(parser_, std::string_view(bytes, static_cast<size_t>(n)), keys);
            lastInput_ = Clock::now();
        }
    }
    if (HasPendingKey(parser_) && Clock::now() - lastInput_ >= EscTimeout) {
        FlushTerminalKeys(parser_, keys);
    }
    for (const BiosKey& key : keys) {
        PushKeystroke(key.character, key.scanCode);
    }
    std::vector<TerminalAnswer>& answers = parser_.answers;
    if (answers.size() > MostKeptAnswers) {
        answers.erase(answers.begin(), answers.end() - MostKeptAnswers);
    }
}

std::vector<TerminalAnswer> TypedKeys::TakeAnswers() {
    return std::exchange(parser_.answers, {});
}

void TypedKeys::Wait(int milliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    poll(&input, 1, milliseconds);
}

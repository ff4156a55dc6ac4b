#include "typed_keys.h"

#include <utility>
#include <vector>

#include "platform/core/machine.h"

namespace {

constexpr auto EscTimeout = std::chrono::milliseconds(50);
// The longest a sequence that may begin an answer waits for its rest while
// answers are on their way: a slow link's pieces come well within it.
constexpr auto LongestAnswerPause = std::chrono::seconds(5);
// Answers nobody asked for (a window's terminal) are not kept for ever.
constexpr size_t MostKeptAnswers = 64;

}  // namespace

TypedKeys::TypedKeys(TerminalHost& host, std::function<void(BiosKey)> typed)
    : host_(host), typed_(std::move(typed)) {}

void TypedKeys::PushTypedKey(BiosKey key) {
    PushKeystroke(key.character, key.scanCode);
}

// Parses `bytes` up to the suspend key, keeping what follows it; true
// where it came.
bool TypedKeys::Parse(std::string_view bytes, int suspendKey, std::vector<BiosKey>& keys) {
    size_t suspendAt =
        suspendKey < 0 ? std::string_view::npos : bytes.find(static_cast<char>(suspendKey));
    ParseTerminalKeys(parser_, bytes.substr(0, suspendAt), keys);
    if (suspendAt == std::string_view::npos) {
        return false;
    }
    afterSuspend_.append(bytes.substr(suspendAt + 1));
    return true;
}

bool TypedKeys::Read(int suspendKey) {
    std::vector<BiosKey> keys;
    std::string waiting = std::exchange(afterSuspend_, {});
    bool suspend = false;
    if (!waiting.empty()) {
        suspend = Parse(waiting, suspendKey, keys);
        lastInput_ = host_.Now();
    }
    char bytes[256];
    while (!suspend) {
        size_t n = host_.Read(bytes, sizeof bytes, host_.Now());
        if (n == 0) {
            break;
        }
        suspend = Parse(std::string_view(bytes, n), suspendKey, keys);
        lastInput_ = host_.Now();
    }
    auto paused = host_.Now() - lastInput_;
    bool answerWaits = holdUnfinished_ && MayBeAnswer(parser_) && paused < LongestAnswerPause;
    if (!suspend && HasPendingKey(parser_) && paused >= EscTimeout && !answerWaits) {
        FlushTerminalKeys(parser_, keys);
    }
    for (const BiosKey& key : keys) {
        typed_(key);
    }
    std::vector<TerminalAnswer>& answers = parser_.answers;
    if (answers.size() > MostKeptAnswers) {
        answers.erase(answers.begin(), answers.end() - MostKeptAnswers);
    }
    return suspend;
}

std::vector<TerminalAnswer> TypedKeys::TakeAnswers() {
    return std::exchange(parser_.answers, {});
}

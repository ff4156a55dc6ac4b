// The chooser: which machines each display choice tries, in which order,
// and that the first of them that can run is the one made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/chooser/machine_candidate.h"

namespace {

using Display = DisplayChoice::Display;

std::vector<std::string> Names(const std::vector<MachineCandidate>& candidates) {
    std::vector<std::string> names;
    for (const MachineCandidate& candidate : candidates) {
        names.emplace_back(candidate.name);
    }
    return names;
}

// By default a window, else the terminal's picture, else text: the picture
// in the terminal is chosen wherever no display is reached.
TEST(Chooser, EachChoiceTriesItsMachinesInOrder) {
    struct Case {
        Display display;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {Display::Best, {"window", "terminal", "text"}},
        {Display::Window, {"window", "text"}},
        {Display::Terminal, {"terminal", "text"}},
    };
    for (const Case& c : cases) {
        DisplayChoice choice;
        choice.display = c.display;
        EXPECT_EQ(Names(CandidatesFor(choice)), c.tried) << static_cast<int>(c.display);
    }
}

// The first that can run is made, and none after it is even asked.
TEST(Chooser, TheFirstThatCanRunIsMade) {
    static std::vector<std::string> asked;
    static std::string made;
    auto candidate = [](const char* name, bool (*canRun)(HostFound&)) {
        return MachineCandidate{name, canRun, [](const HostFound&, const DisplayChoice&) {
                                    made = asked.back();
                                    return std::unique_ptr<Machine>();
                                }};
    };
    std::vector<MachineCandidate> candidates = {candidate("window",
                                                          [](HostFound&) {
                                                              asked.push_back("window");
                                                              return false;
                                                          }),
                                                candidate("terminal",
                                                          [](HostFound&) {
                                                              asked.push_back("terminal");
                                                              return true;
                                                          }),
                                                candidate("text", [](HostFound&) {
                                                    asked.push_back("text");
                                                    return true;
                                                })};
    HostFound found;
    FirstThatRuns(candidates, DisplayChoice{}, found);
    EXPECT_EQ(asked, (std::vector<std::string>{"window", "terminal"}));
    EXPECT_EQ(made, "terminal");
}

}  // namespace

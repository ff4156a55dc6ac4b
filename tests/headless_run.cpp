/*
 * Runs a body on the headless machine and gives tests the means to read the result back. A trace
 * is split into lines, lines are picked by operation, and single values are cut out of a line by
 * scanning its text rather than by a JSON parser. Two traces can be compared with the first
 * difference reported, and a cell can be read straight from text memory.
 */
#include "headless_run.h"

#include <algorithm>
#include <sstream>

#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {
// Holds the body for RunCurrentBody, which takes no arguments; RunBody must set it before the run
// starts, and the next RunBody replaces it.
std::function<void()> currentBody;
void RunCurrentBody() {
    currentBody();
}
}  // namespace

HeadlessResult RunBody(const std::function<void()>& body, HeadlessScript script) {
    currentBody = body;
    return RunHeadless(script, RunCurrentBody);
}

std::vector<std::string> TraceLines(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TraceOperations(const std::string& trace) {
    std::vector<std::string> operations;
    for (const std::string& line : TraceLines(trace)) {
        if (Field(line, "op") != "final") {
            operations.push_back(line);
        }
    }
    return operations;
}

// Matches only lines that begin with the op field; the closing quote in the pattern keeps "Write"
// from matching "WriteDac".
std::vector<std::string> TraceOps(const std::string& trace, const std::string& op) {
    std::vector<std::string> matching;
    for (const std::string& line : TraceLines(trace)) {
        if (line.find("{\"op\":\"" + op + "\"") == 0) {
            matching.push_back(line);
        }
    }
    return matching;
}

// Returns the raw text after the first occurrence of the key, or an empty string when it is
// absent. From {"op":"Pause","ms":750} the key ms gives 750.
std::string Field(const std::string& line, const std::string& key) {
    std::string marker = "\"" + key + "\":";
    size_t start = line.find(marker);
    if (start == std::string::npos) {
        return {};
    }
    start += marker.size();
    size_t end = start;
    int depth = 0;
    bool inString = false;
    for (; end < line.size(); ++end) {
        char c = line[end];
        if (c == '"') {
            inString = !inString;
        } else if (!inString && (c == '[' || c == '{')) {
            ++depth;
        } else if (!inString && (c == ']' || c == '}')) {
            // At depth 0 this bracket closes the object around the value, so the value ends here;
            // commas inside a nested array do not end it.
            if (depth == 0) {
                break;
            }
            --depth;
        } else if (!inString && depth == 0 && c == ',') {
            break;
        }
    }
    std::string value = line.substr(start, end - start);
    if (value.size() >= 2 && value.front() == '"') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::string Op(const std::string& line) {
    return Field(line, "op");
}

testing::AssertionResult SameLines(const std::string& expected, const std::string& actual) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    std::vector<std::string> want = TraceLines(expected);
    std::vector<std::string> got = TraceLines(actual);
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        if (i < want.size() && i < got.size() && want[i] == got[i]) {
            continue;
        }
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "line " << i + 1 << " differs";
        if (i < want.size() && i < got.size()) {
            // mismatch stops at the shorter line's end, so "ab" against "abc" reports column 3.
            size_t column =
                std::mismatch(want[i].begin(), want[i].end(), got[i].begin(), got[i].end()).first -
                want[i].begin();
            failure << " from column " << column + 1;
        }
        auto line = [i](const std::vector<std::string>& lines) {
            return i < lines.size() ? lines[i]
                                    : "(none: " + std::to_string(lines.size()) + " lines in all)";
        };
        failure << "\n  expected: " << line(want) << "\n  actual:   " << line(got);
        return failure;
    }
    // The same lines: only the line ends or the last line's end differ.
    return testing::AssertionFailure()
           << "the same " << want.size() << " lines, but ended differently (" << expected.size()
           << " bytes expected, " << actual.size() << " bytes)";
}

// Column and row count from 1, two bytes per cell: column 1 of row 2 starts at byte 2 *
// TextColumns.
Cell TextCell(int column, int row) {
    const uint8_t* cell = TextMemoryView() + 2 * ((row - 1) * TextColumns + (column - 1));
    return {cell[0], cell[1]};
}

#include "headless_run.h"

#include <sstream>

#include "platform/core/machine.h"
#include "platform/core/platform.h"

namespace {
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

std::vector<std::string> TraceOps(const std::string& trace, const std::string& op) {
    std::vector<std::string> matching;
    for (const std::string& line : TraceLines(trace)) {
        if (line.find("{\"op\":\"" + op + "\"") == 0) {
            matching.push_back(line);
        }
    }
    return matching;
}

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

Cell TextCell(int column, int row) {
    const uint8_t* cell = TextMemoryView() + 2 * ((row - 1) * TextColumns + (column - 1));
    return {cell[0], cell[1]};
}

// Running code on the headless machine inside a test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless_machine.h"

// Runs `body` as the main routine (a body that returns ends with exit 0).
HeadlessResult RunBody(const std::function<void()>& body, HeadlessScript script = {});

// The trace's lines, one JSON object each.
std::vector<std::string> TraceLines(const std::string& trace);
// The lines of the platform operations, without the final object.
std::vector<std::string> TraceOperations(const std::string& trace);
// The lines whose "op" is `op`.
std::vector<std::string> TraceOps(const std::string& trace, const std::string& op);
// The value of `key` in one JSON line as text: a string without its quotes
// ("2a"), anything else as written ("19", "true", "null", "[1,17]").
std::string Field(const std::string& line, const std::string& key);

// The "op" of one JSON line, without its quotes.
std::string Op(const std::string& line);

// Success when `actual` is `expected` byte for byte; otherwise a failure that
// names the first line that differs (from 1), as expected and as it is, so a
// long trace is never shown whole.
testing::AssertionResult SameLines(const std::string& expected, const std::string& actual);

// Cell (column, row), both from 1, of text memory: its character and attribute.
struct Cell {
    uint8_t character;
    uint8_t attribute;
};
Cell TextCell(int column, int row);

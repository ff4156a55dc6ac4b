/*
 * Builds one JSON object per traced operation as a line of text. The constructor opens it with the
 * operation, frame count and time, the field methods append through Raw, and the destructor closes
 * it and calls the sink. Without a sink they append nothing, so the sink must not change while a
 * record is alive.
 */
#include <array>
#include <cstdio>
#include <utility>

#include "platform_state.h"

namespace {

// CRC-32 as zlib and PNG compute it (reflected, polynomial 0xEDB88320), so a
// trace's checksums can be checked with any common tool.
constexpr std::array<uint32_t, 256> Crc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // For n = 128, seven shifts bring the bit down to 1 and the eighth step yields
            // 0xEDB88320.
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

uint32_t Crc32Of(const uint8_t* bytes, int count) {
    static constexpr std::array<uint32_t, 256> table = Crc32Table();
    // Starting from all ones makes leading zero bytes count; with the final inversion, no bytes
    // give 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool Tracing() {
    return static_cast<bool>(Platform.trace);
}

void TraceTo(TraceSink sink) {
    Platform.trace = std::move(sink);
}

TraceRecord::TraceRecord(const char* op) {
    if (!Tracing()) {
        return;
    }
    line = "{\"op\":\"";
    line += op;
    line += "\",\"frame\":" + std::to_string(Platform.wholeScreenWrites);
    // Platform.machine must be set before a record is made with a sink in place.
    line += ",\"ms\":" + std::to_string(Platform.machine->Milliseconds());
}

TraceRecord::~TraceRecord() {
    if (!Tracing()) {
        return;
    }
    line += "}\n";
    Platform.trace(line);
}

TraceRecord& TraceRecord::Raw(const char* key, const std::string& json) {
    if (Tracing()) {
        // The leading comma is right because the constructor has already written fields. Neither
        // key nor value is escaped here.
        line += ",\"";
        line += key;
        line += "\":";
        line += json;
    }
    return *this;
}

TraceRecord& TraceRecord::Int(const char* key, long long value) {
    return Raw(key, Tracing() ? std::to_string(value) : std::string());
}

TraceRecord& TraceRecord::Bool(const char* key, bool value) {
    return Raw(key, value ? "true" : "false");
}

TraceRecord& TraceRecord::Null(const char* key) {
    return Raw(key, "null");
}

TraceRecord& TraceRecord::Hex(const char* key, const uint8_t* bytes, int count) {
    if (!Tracing()) {
        return *this;
    }
    static const char digits[] = "0123456789abcdef";
    // Filled with quotes, of which the loop leaves the first and last: bytes 0A FF become "0aff",
    // quotes included.
    std::string json(static_cast<size_t>(count) * 2 + 2, '"');
    for (int i = 0; i < count; ++i) {
        json[1 + 2 * i] = digits[bytes[i] >> 4];
        json[2 + 2 * i] = digits[bytes[i] & 15];
    }
    return Raw(key, json);
}

TraceRecord& TraceRecord::Crc32(const char* key, const uint8_t* bytes, int count) {
    if (!Tracing()) {
        return *this;
    }
    char text[16];
    // Zero-padded to eight digits; with quotes and terminator it takes 11 of the 16 characters.
    std::snprintf(text, sizeof text, "\"%08lx\"",
                  static_cast<unsigned long>(Crc32Of(bytes, count)));
    return Raw(key, text);
}

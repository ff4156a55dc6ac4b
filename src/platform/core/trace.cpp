#include <zlib.h>

#include <cstdio>
#include <utility>

#include "platform_state.h"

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
    unsigned long crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, bytes, static_cast<uInt>(count));
    char text[16];
    std::snprintf(text, sizeof text, "\"%08lx\"", crc);
    return Raw(key, text);
}

// The files the tool writes, standard output among them. A write that did
// not reach its file must not pass for one that did: every write and the
// close are checked, and the first failure is kept until the file is closed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an unchecked close, for a file given up on

    // Creates or truncates `path`; false when it cannot be opened.
    bool Open(const std::string& path);
    // Standard output, named so in the problem. `wasClosed`: the tool was
    // started without it, so nothing written there goes anywhere.
    void AdoptStandardOutput(bool wasClosed);

    bool IsOpen() const { return file_ != nullptr; }
    // A write has failed already: the file is lost, whatever comes.
    bool Lost() const { return error_ != 0; }
    // After a failure, further writes are dropped: the file is lost already.
    void Write(const void* bytes, size_t count);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Flushes and closes; false when a write or the close failed.
    bool Close();
    // "cannot write NAME: reason", once Open or Close has failed.
    std::string Problem() const;

  private:
    void Failed(int error);

    std::FILE* file_ = nullptr;
    std::string name_;
    int error_ = 0;
};

// Descriptors 0, 1 and 2 that the tool was started without get /dev/null,
// so that no file it opens takes their place. True when standard output was
// among them.
bool TakeFreeStandardDescriptors();

#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <cerrno>
#include <cstring>

OutputFile::~OutputFile() {
    if (file_) {
        std::fclose(file_);
    }
}

bool OutputFile::Open(const std::string& path) {
    name_ = path;
    error_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        Failed(errno);
    }
    return file_ != nullptr;
}

void OutputFile::AdoptStandardOutput(bool wasClosed) {
    name_ = "standard output";
    error_ = 0;
    file_ = stdout;
    if (wasClosed) {
        // Descriptor 1 may lead to /dev/null by now, where writes succeed, so the failure is
        // recorded up front.
        Failed(EBADF);
    }
}

void OutputFile::Failed(int error) {
    if (error_ == 0) {
        // Zero in error_ means no failure, so an errno of 0 is stored as EIO.
        error_ = error != 0 ? error : EIO;
    }
}

void OutputFile::Write(const void* bytes, size_t count) {
    if (!file_ || error_ != 0 || count == 0) {
        return;
    }
    // A full count may only mean the bytes were buffered; Close's flush finds later failures.
    if (std::fwrite(bytes, 1, count, file_) != count) {
        Failed(errno);
    }
}

bool OutputFile::Close() {
    if (file_) {
        if (std::fflush(file_) != 0 || std::ferror(file_)) {
            Failed(errno);
        }
        // Some file systems only report a lost write when the file is closed.
        if (std::fclose(file_) != 0) {
            Failed(errno);
        }
        // fclose ends the stream even when it fails; clearing the pointer keeps the destructor
        // from closing it twice.
        file_ = nullptr;
    }
    return error_ == 0;
}

std::string OutputFile::Problem() const {
    return "cannot write " + name_ + ": " + std::strerror(error_);
}

#ifdef _WIN32
// Windows' C runtime gives a program started without a standard handle a
// descriptor that writes nowhere: only whether output was one is asked.
bool TakeFreeStandardDescriptors() {
    return _get_osfhandle(STDOUT_FILENO) == -2 || _get_osfhandle(STDOUT_FILENO) == -1;
}
#else
bool TakeFreeStandardDescriptors() {
    bool outputWasFree = false;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            outputWasFree = outputWasFree || fd == STDOUT_FILENO;
            // The lowest free descriptor: this one, the ones below being taken.
            int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened != fd && opened >= 0) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
    return outputWasFree;
}
#endif

// The pictures of a build without libpng and giflib (Windows): each asked
// for is a problem the tool reports, so that no missing file passes for one
// written. Its traces and text are the same as everywhere.
#include "recording.h"

namespace {

constexpr char NoPictures[] =
    " was not written: this build of duskhorizon-capture writes traces and text only";

}  // namespace

bool WritePng(const std::string& path, const Screen& /*screen*/, Aspect /*aspect*/,
              std::string& error) {
    error = path + NoPictures;
    return false;
}

GifStream::GifStream(std::string path, Aspect aspect) : path_(std::move(path)), aspect_(aspect) {}

GifStream::~GifStream() = default;

void GifStream::Show(const Screen& /*screen*/, double /*milliseconds*/) {}

bool GifStream::Close(std::string& error) {
    error = path_ + NoPictures;
    return false;
}

/*
 * Shows frames as escape sequences on the console's alternate screen, sent through the write_
 * callback. PutUp must come first, since Draw does nothing until the picture is up; Fit then tells
 * the encoder the console's size, again whenever Draw finds it changed.
 */
#include "console_picture.h"

#include <utility>

#include "platform/bare_terminal/picture_screen.h"
#include "platform/host/picture_refusal.h"

ConsolePicture::ConsolePicture(Write write, Size size, CellShape cell)
    : write_(std::move(write)), size_(std::move(size)), cell_(cell) {}

ConsolePicture::~ConsolePicture() {
    TakeDown();
}

bool ConsolePicture::Fits(const Size& size) {
    int columns = 0, rows = 0;
    return size(columns, rows) && columns >= SmallestPictureColumns && rows >= SmallestPictureRows;
}

void ConsolePicture::Fit() {
    // Stand in where size_ fails and leaves them untouched.
    columns_ = 80;
    rows_ = 25;
    size_(columns_, rows_);
    encoder_->Fit(columns_, rows_, cell_);
}

void ConsolePicture::PutUp() {
    if (up_) {
        return;
    }
    up_ = true;
    write_(EnterPictureBytes);
    Fit();
}

void ConsolePicture::Draw(const uint8_t* screen, const uint8_t* dac) {
    if (!up_) {
        return;
    }
    int columns = columns_, rows = rows_;
    if (size_(columns, rows) && (columns != columns_ || rows != rows_)) {
        write_(ClearPictureBytes);
        Fit();
    }
    std::string frame = encoder_->Encode(screen, dac);
    if (!frame.empty()) {
        write_(frame);
    }
}

void ConsolePicture::TakeDown() {
    // Lets the destructor follow an explicit TakeDown without sending the leaving bytes twice.
    if (!up_) {
        return;
    }
    up_ = false;
    write_(encoder_->Leave() + LeavePictureBytes);
}

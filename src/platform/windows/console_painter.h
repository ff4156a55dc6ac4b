// The escape sequences the host console sends, carried out with the console
// API on a console that takes none (Windows before 10, Wine's console):
// cursor moves and the 16 colours, the rest as it is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

class ConsolePainter {
  public:
    // `output` is a console whose attributes now stand for the defaults.
    explicit ConsolePainter(HANDLE output);

    void Write(std::string_view bytes);

  private:
    void Text(std::string_view utf8);
    void Sequence(std::string_view parameters, char command);
    void MoveTo(int column, int row);  // from 1, in the console's window
    void SetColours(std::string_view parameters);

    HANDLE output_;
    WORD start_;
    WORD attributes_;
    std::wstring wide_;
};

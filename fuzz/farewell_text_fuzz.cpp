// The baker's reader of farewell.txt on any text: it never fails on its own,
// and a text it takes gives a whole screen, 80 x 16 cells, that keeps the
// farewell's rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "farewell_text.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    artwork_rules::FarewellCells farewell = artwork_rules::ParseFarewell(text);
    if (farewell.broken) {
        FuzzCheck(!farewell.broken->rule.empty() && !farewell.broken->detail.empty());
        return 0;
    }
    FuzzCheck(farewell.cells.size() == artwork_rules::FarewellCellBytes);
    FuzzCheck(!artwork_rules::CheckFarewellScreen(farewell.cells));
    return 0;
}

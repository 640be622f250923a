// The title banner: "Snurfle Quandrivex" in large letters with the credits
// beside them, underlined across 79 columns.
#include <iostream>

#include "SQX.h"

namespace {

// The fourteen art rows, each written after a nine-blank indent, so that
// column 0 here is column 10 on screen. "Quandrivex" is split into "Quand"
// and "rivex" around the empty row 10.
const char* const TitleArt[14] = {
    R"(  ____|                       _| |)",
    R"(\____ \  __ \   |   |   __|  |   |  _ \)",
    R"(       | |   |  |   |  |    ___| |  __/      By)",
    R"(______/ _|   | \__,_| _|   _|   _|\___|       Ulvin)",
    R"(            _|                                  Brackle)",
    R"(                        _ \                |)",
    R"(                       |   | | | _`| _ \ _`|)",
    R"(                       |   | | |(  | | |(  |)",
    R"(                      \__\_\\_,|\_,|_|_|\_,|)",
    R"()",
    R"(    Starring                      _))",
    R"(     Dorvan Quillby            __| |\ \  / _ \\ \ /)",
    R"(                               |   | \ \/  __/ ) ()",
    R"(                              _|  _|  \/  \__|_/ \_\)",
};

}  // namespace

void DisplayTitle() {
    int Loop;

    for (const char* Row : TitleArt) {
        std::cout << "         " << Row << "\n";
    }
    // 79, not 80: a write in column 80 would wrap to the next row.
    for (Loop = 1; Loop <= 79; Loop++) {
        std::cout << '_';
    }
    std::cout << "\n\n";
}

// A small program on the web console that ends through one chosen path, so
// the browser tests can check what the page shows for each way a program
// fails. The case comes from the page address: faults/#index.
//
//   return | index | assert | exception
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "RunInBrowser.h"
#include "apmatrix.h"
#include "apstring.h"
#include "conio.h"

namespace {

// clang-format off
EM_JS(void, ReadCase, (char* bytes, int capacity), {
    stringToUTF8(location.hash.slice(1), bytes, capacity);
});
// clang-format on

std::string Case;

int Body() {
    conio::clrscr();
    conio::gotoxy(10, 5);
    std::cout << "Fault case: " << Case;
    if (Case == "index") {
        apmatrix<char> Grid(20, 10);
        return Grid[20][0];
    }
    if (Case == "assert") {
        const char* Nothing = nullptr;
        apstring Text(Nothing);
        return Text.length();
    }
    if (Case == "exception") throw std::runtime_error("a test fault");
    return 0;
}

}  // namespace

int main() {
    char bytes[64] = {};
    ReadCase(bytes, sizeof bytes);
    Case = bytes;
    std::exit(sqx::RunInBrowser("sqx", Body));
}

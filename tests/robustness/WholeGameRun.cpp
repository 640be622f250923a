// One whole game on the scripted console, played by the solver from the
// splash screens through all ten rooms and the teaser to the goodbye screen:
// a plain program, so that it can run under valgrind. Exits 0 when the game
// went all the way and ended normally.
#include <cstdio>
#include <set>
#include <string>

#include "PlayScript.h"

int main() {
    sqx::ScriptedConsole Console;
    Console.OnKeyWait(sqxtest::Solver());
    const int Status = sqx::RunScripted(Console, ProgramMain);

    std::set<int> Rooms;
    for (const sqx::Snapshot& Shot : Console.Reads()) {
        if (const int Room = sqxtest::ShownRoom(Shot); Room != 0) {
            Rooms.insert(Room);
        }
    }
    const std::string Goodbye = "Thank you for playing Snurfle Quandrivex";
    const bool SaidGoodbye = Console.Capture().Row(12) == std::string(18, ' ') + Goodbye;
    std::printf("%zu key reads, %zu rooms, %lld virtual ms, status %d, %s\n",
                Console.Reads().size(), Rooms.size(), static_cast<long long>(Console.Now()), Status,
                SaidGoodbye ? "goodbye shown" : "no goodbye");
    return Status == 0 && Rooms.size() == 10 && SaidGoodbye ? 0 : 1;
}

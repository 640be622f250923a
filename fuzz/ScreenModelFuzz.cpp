// Fuzzes the screen model with arbitrary writes, cursor moves, clears and
// view follows. One model takes each run of bytes through Write(), a twin
// takes them one Put() at a time with the view rule checked after every
// byte, and a plain grid kept here from the console's writing rules says
// what the cells must hold:
//   - the cursor stays inside 1..80 x 1..400 and the view top inside 1..376;
//   - the view never shows below the lowest row a line feed or wrap reached;
//   - it makes the least move that shows the cursor's row, as far as that
//     lowest row allows, and shows the row whenever it does allow;
//   - gotoxy clamps each coordinate and leaves the view alone; clear resets;
//   - the cells (the cursor's row after every step, all of them at the end),
//     the view rows and the beeps match the plain grid.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "ScreenModel.h"
#include "Text.h"

namespace {

using sqx::GridColumns;
using sqx::GridRows;
using sqx::ScreenModel;
using sqx::ViewRows;
using sqxfuzz::FuzzInput;

constexpr int LowestViewTop = GridRows - ViewRows + 1;

// The grid as the writing rules describe it, without any view.
struct Grid {
    Grid() { Clear(); }

    void Clear() {
        Rows.assign(GridRows, std::string(GridColumns, ' '));
        X = 1;
        Y = 1;
        Lowest = 1;
    }

    void NewLine() {
        X = 1;
        if (Y == GridRows) {
            Rows.erase(Rows.begin());
            Rows.emplace_back(GridColumns, ' ');
        } else {
            ++Y;
        }
        Lowest = std::max(Lowest, Y);
    }

    SQX_FUZZ_NO_COVERAGE void Put(unsigned char b) {
        if (b == '\n') {
            NewLine();
        } else if (b == '\r') {
            X = 1;
        } else if (b == '\b') {
            X = std::max(1, X - 1);
            Cell(X, Y) = ' ';
        } else if (b == '\t') {
            do {
                Put(' ');
            } while (X % 8 != 1);
        } else if (b == '\a') {
            ++Beeps;
        } else {
            Cell(X, Y) = static_cast<char>(b);
            if (X == GridColumns) {
                NewLine();
            } else {
                ++X;
            }
        }
    }

    char& Cell(int x, int y) {
        return Rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)];
    }

    std::vector<std::string> Rows;
    int X = 1;
    int Y = 1;
    int Lowest = 1;
    int Beeps = 0;
};

std::string Where(const ScreenModel& screen, const Grid& grid) {
    return "cursor (" + std::to_string(screen.CursorX()) + ", " + std::to_string(screen.CursorY()) +
           "), view top " + std::to_string(screen.ViewTop()) + ", lowest row reached " +
           std::to_string(grid.Lowest);
}

void CheckState(const ScreenModel& screen, const Grid& grid) {
    const auto where = [&] { return Where(screen, grid); };
    SQX_FUZZ_CHECK(screen.CursorX() >= 1 && screen.CursorX() <= GridColumns, where());
    SQX_FUZZ_CHECK(screen.CursorY() >= 1 && screen.CursorY() <= GridRows, where());
    SQX_FUZZ_CHECK(screen.CursorX() == grid.X && screen.CursorY() == grid.Y, where());
    SQX_FUZZ_CHECK(screen.ViewTop() >= 1 && screen.ViewTop() <= LowestViewTop, where());
    SQX_FUZZ_CHECK(screen.ViewTop() <= std::max(1, grid.Lowest - (ViewRows - 1)), where());
    SQX_FUZZ_CHECK(screen.Beeps() == grid.Beeps, where());
}

// The cursor's row against the grid, after each operation.
SQX_FUZZ_NO_COVERAGE void CheckCursorRow(const ScreenModel& screen, const Grid& grid) {
    const std::string& row = grid.Rows[static_cast<std::size_t>(grid.Y - 1)];
    for (int x = 1; x <= GridColumns; ++x) {
        SQX_FUZZ_CHECK(screen.Cell(x, grid.Y) ==
                           static_cast<unsigned char>(row[static_cast<std::size_t>(x - 1)]),
                       "cell (" + std::to_string(x) + ", " + std::to_string(grid.Y) +
                           ") differs; " + Where(screen, grid));
    }
}

// The view after the cursor moved, from the view top before.
void CheckFollowed(const ScreenModel& screen, const Grid& grid, int topBefore) {
    const auto where = [&] {
        return Where(screen, grid) + ", view top before " + std::to_string(topBefore);
    };
    const int row = screen.CursorY();
    const int top = screen.ViewTop();
    const int lowestTop = std::max(1, grid.Lowest - (ViewRows - 1));
    if (row >= topBefore && row < topBefore + ViewRows) {
        SQX_FUZZ_CHECK(top == topBefore,
                       "the view moved with the cursor's row in sight; " + where());
    } else if (row < topBefore) {
        SQX_FUZZ_CHECK(top == row, "not the least move up; " + where());
    } else {
        SQX_FUZZ_CHECK(top == std::max(topBefore, std::min(row - (ViewRows - 1), lowestTop)),
                       "not the least move down as far as the lowest row allows; " + where());
    }
    if (row <= grid.Lowest) {
        SQX_FUZZ_CHECK(screen.CursorInView(), "the cursor's row is not shown; " + where());
    }
}

SQX_FUZZ_NO_COVERAGE void CheckView(const ScreenModel& screen, const Grid& grid) {
    CheckState(screen, grid);
    std::string text;
    for (int r = 1; r <= ViewRows; ++r) {
        const std::string& row = grid.Rows[static_cast<std::size_t>(screen.ViewTop() + r - 2)];
        SQX_FUZZ_CHECK(screen.ViewRow(r) == row, "view row " + std::to_string(r) + " differs");
        text += support::TrimmedRight(row);
        if (r < ViewRows) text += '\n';
    }
    SQX_FUZZ_CHECK(screen.ViewText() == text, "the view text differs");
}

SQX_FUZZ_NO_COVERAGE void CheckCells(const ScreenModel& screen, const Grid& grid) {
    for (int y = 1; y <= GridRows; ++y) {
        const std::string& row = grid.Rows[static_cast<std::size_t>(y - 1)];
        for (int x = 1; x <= GridColumns; ++x) {
            SQX_FUZZ_CHECK(screen.Cell(x, y) ==
                               static_cast<unsigned char>(row[static_cast<std::size_t>(x - 1)]),
                           "cell (" + std::to_string(x) + ", " + std::to_string(y) + ") differs");
        }
    }
}

void CheckTwins(const ScreenModel& whole, const ScreenModel& byByte) {
    SQX_FUZZ_CHECK(whole.CursorX() == byByte.CursorX() && whole.CursorY() == byByte.CursorY() &&
                       whole.ViewTop() == byByte.ViewTop() && whole.Beeps() == byByte.Beeps(),
                   "Write() and Put() byte by byte disagree");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    ScreenModel whole;   // takes runs through Write()
    ScreenModel byByte;  // takes the same runs one Put() at a time
    Grid grid;
    const auto put = [&](unsigned char b) {
        const int topBefore = byByte.ViewTop();
        const std::uint64_t version = byByte.Version();
        byByte.Put(b);
        grid.Put(b);
        SQX_FUZZ_CHECK(byByte.Version() > version, "a write did not bump the version");
        CheckState(byByte, grid);
        CheckFollowed(byByte, grid, topBefore);
    };
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        if (op < 4) {
            whole.Clear();
            byByte.Clear();
            grid.Clear();
            SQX_FUZZ_CHECK(byByte.ViewTop() == 1, "clear left the view moved");
        } else if (op < 64) {
            const bool edges = op < 40;
            const int x = edges ? in.Int() : in.Byte() % (GridColumns + 4) - 1;
            const int y = edges ? in.Int() : in.Word() % (GridRows + 4) - 1;
            const int topBefore = byByte.ViewTop();
            whole.GotoXY(x, y);
            byByte.GotoXY(x, y);
            grid.X = std::clamp(x, 1, GridColumns);
            grid.Y = std::clamp(y, 1, GridRows);
            SQX_FUZZ_CHECK(byByte.ViewTop() == topBefore, "gotoxy moved the view");
            CheckState(byByte, grid);
        } else if (op < 160) {
            const std::string bytes = in.Bytes(256);
            whole.Write(bytes);
            for (unsigned char b : bytes) put(b);
        } else if (op < 200) {
            // A run of one byte, to reach the bottom of the grid quickly.
            const unsigned char b = in.Byte();
            const std::string bytes(in.Word() % 1024, static_cast<char>(b));
            whole.Write(bytes);
            for (unsigned char c : bytes) put(c);
        } else if (op < 240) {
            static constexpr unsigned char Controls[] = {'\n', '\r', '\b', '\t',
                                                         '\a', ' ',  0xAF, 0};
            const unsigned char b = Controls[op % 8];
            whole.Put(b);
            put(b);
        } else {
            const int topBefore = byByte.ViewTop();
            const std::uint64_t version = byByte.Version();
            whole.FollowCursor();
            byByte.FollowCursor();
            CheckFollowed(byByte, grid, topBefore);
            SQX_FUZZ_CHECK((byByte.Version() != version) == (byByte.ViewTop() != topBefore),
                           "the version does not follow the view");
        }
        CheckTwins(whole, byByte);
        CheckCursorRow(byByte, grid);
    }
    CheckView(whole, grid);
    CheckView(byByte, grid);
    CheckCells(byByte, grid);
    return 0;
}

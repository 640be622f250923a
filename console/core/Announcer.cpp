#include "Announcer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace sqx {

namespace {

constexpr std::string_view KeyPrompt = "Press any key to continue";
constexpr std::string_view GameTitle = "Snurfle Quandrivex.";
// Letters or digits, or a line of a call that is only "..." (a silence);
// rules, macrons and art are none.
bool HasWords(std::string_view row) {
    const std::string_view text = row.substr(std::min(row.find_first_not_of(' '), row.size()));
    if (!text.empty() && text.find_first_not_of(".!?") == std::string_view::npos) return true;
    return std::any_of(row.begin(), row.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string Trimmed(std::string_view row) {
    const std::size_t first = row.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(row.substr(first, row.find_last_not_of(' ') + 1 - first));
}

// Letters one blank apart, words three apart ("S N U R F L E   Q U A N D"):
// read as the words they spell.
bool Spaced(std::string_view row) {
    if (row.size() < 3) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = row.find("   ", start);
        const std::string_view word =
            row.substr(start, end == std::string_view::npos ? end : end - start);
        if (word.size() % 2 == 0) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if ((i % 2 == 1) != (word[i] == ' ')) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 3;
    }
}

// A row as said: runs of blanks as one, spelled-out words joined up, bytes
// outside ASCII (the macrons of the art) left out.
std::string Spoken(std::string_view text) {
    std::string row = Trimmed(text);
    std::replace_if(
        row.begin(), row.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }, ' ');
    const bool spaced = Spaced(row);
    std::string said;
    int blanks = 0;
    for (char c : row) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (!said.empty() && blanks > 0 && (!spaced || blanks >= 3)) said += ' ';
        blanks = 0;
        said += c;
    }
    return said;
}

void Append(std::string& words, std::string_view more) {
    if (more.empty()) return;
    if (!words.empty()) words += ' ';
    words += more;
}

// A menu's choice ("1. New Game") ends as a sentence.
bool IsChoice(std::string_view row) {
    return row.size() > 3 && std::isdigit(static_cast<unsigned char>(row[0])) && row[1] == '.' &&
           row[2] == ' ';
}

std::string Steps(int count, const char* forward, const char* backward) {
    return std::to_string(std::abs(count)) + " " + (count > 0 ? forward : backward);
}

}  // namespace

Words Announcer::Next(const ScreenModel& model) {
    if (version_ == model.Version()) return {};
    version_ = model.Version();
    const Rows rows = ViewLinesOf(model);
    // The cursor's row in the view, or -1 when it is parked outside it.
    const int cursorRow = model.CursorInView() ? model.CursorY() - model.ViewTop() : -1;

    const ScreenKind kind = KindOf(rows);
    if (kind == ScreenKind::Blank) {
        // Between the call sign's flashes, and before a screen is drawn.
        told_.fill({});
        return {};
    }
    const bool entered = kind != kind_;
    if (entered) {
        told_.fill({});
        dorvan_.reset();
        if (kind != ScreenKind::Room) room_ = 0;
    }
    kind_ = kind;

    std::string words;
    switch (kind) {
    case ScreenKind::CallSign:
        if (entered) words = "Codec call.";
        break;
    case ScreenKind::Codec:
        // The frame and its portraits are no words; the call's lines are.
        words = TypedRows(rows, 16, cursorRow);
        break;
    case ScreenKind::Title: {
        const bool menu = std::any_of(rows.begin() + 15, rows.end(),
                                      [](const std::string& r) { return IsChoice(Trimmed(r)); });
        // The title is said with the menu's choices each time they show
        // (after the teaser too, whose screen has the same banner), and
        // again when a key that is no choice has it drawn anew.
        if (menu) told_.fill({});
        const std::string below = TypedRows(rows, 15, cursorRow);
        if (menu && !below.empty()) {
            words = std::string(GameTitle) + " Menu:";
        } else if (entered) {
            words = GameTitle;
        }
        Append(words, below);
        break;
    }
    case ScreenKind::Room:
        words = RoomWords(rows);
        break;
    case ScreenKind::Text:
    case ScreenKind::Blank:
        words = TypedRows(rows, 0, cursorRow);
        break;
    }
    if (words.empty()) return {};
    return {words};
}

// Typed text always starts in column 1 and the cursor stands after its last
// letter, so the row under the cursor that starts there may still grow; any
// other row is whole. A row is told again only after it changed.
std::string Announcer::TypedRows(const Rows& rows, int first, int cursorRow) {
    std::string words;
    for (int r = first; r < ViewRows; ++r) {
        std::string& told = told_[static_cast<std::size_t>(r)];
        const std::string& row = rows[static_cast<std::size_t>(r)];
        const bool typing = r == cursorRow && !row.empty() && row[0] != ' ';
        if (typing || !HasWords(row)) {
            told.clear();
            continue;
        }
        if (row == told) continue;
        told = row;
        std::string said = Spoken(row);
        if (IsChoice(said) || Trimmed(row) == KeyPrompt) said += '.';
        Append(words, said);
    }
    return words;
}

// "Room 3. open: up, right; exit: 3 down, 12 right": the room's number on
// entry, then after each move the ways open and where the exit lies; a move
// that left Dorvan where he was met a wall.
std::string Announcer::RoomWords(const Rows& rows) {
    const auto dorvan = FindInRoom(rows, '!');
    if (!dorvan) return {};
    const int room = RoomNumber(rows);

    std::string words;
    if (room != room_) {
        words = "Room " + std::to_string(room) + ".";
    } else if (dorvan_ == dorvan) {
        words = "wall;";
    }
    room_ = room;
    dorvan_ = dorvan;

    struct Way {
        const char* name;
        int dx;
        int dy;
    };
    constexpr Way Ways[] = {{"up", 0, -1}, {"down", 0, 1}, {"left", -1, 0}, {"right", 1, 0}};
    std::string open;
    for (const Way& way : Ways) {
        const int x = dorvan->x + way.dx;
        const int y = dorvan->y + way.dy;
        if (x < 0 || y < 0 || x >= RoomWidth || y >= RoomHeight) continue;
        if (RoomCell(rows, x, y) == 'X') continue;
        if (!open.empty()) open += ", ";
        open += way.name;
    }
    Append(words, "open: " + (open.empty() ? std::string("none") : open));
    if (const auto exit = FindInRoom(rows, '$')) {
        std::string way;
        if (const int dy = exit->y - dorvan->y; dy != 0) way = Steps(dy, "down", "up");
        if (const int dx = exit->x - dorvan->x; dx != 0) {
            if (!way.empty()) way += ", ";
            way += Steps(dx, "right", "left");
        }
        words += "; exit: " + way;
    }
    return words;
}

Words Announcer::RoomRows(const ScreenModel& model) {
    const Rows rows = ViewLinesOf(model);
    if (KindOf(rows) != ScreenKind::Room) return {};
    Words said;
    for (int y = 0; y < RoomHeight; ++y) {
        std::string line = "row " + std::to_string(y + 1) + ":";
        int x = 0;
        while (x < RoomWidth) {
            const char cell = RoomCell(rows, x, y);
            int run = 1;
            while (x + run < RoomWidth && RoomCell(rows, x + run, y) == cell) ++run;
            const char* name = cell == 'X'   ? "wall"
                               : cell == '!' ? "you"
                               : cell == '$' ? "exit"
                                             : "open";
            line += (x == 0 ? " " : ", ") + (run > 1 ? std::to_string(run) + " " : "") + name;
            x += run;
        }
        said.push_back(line);
    }
    std::string where;
    const auto at = [](const RoomPlace& place) {
        return "column " + std::to_string(place.x + 1) + ", row " + std::to_string(place.y + 1);
    };
    if (const auto dorvan = FindInRoom(rows, '!')) where = "you: " + at(*dorvan);
    if (const auto exit = FindInRoom(rows, '$')) {
        where += (where.empty() ? "exit: " : "; exit: ") + at(*exit);
    }
    if (!where.empty()) said.push_back(where);
    return said;
}

}  // namespace sqx

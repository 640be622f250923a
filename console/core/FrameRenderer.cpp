#include "FrameRenderer.h"

#include <algorithm>

namespace sqx {

namespace {

// Builds one frame; the state it changes is the copy in `shown`.
class FrameBuilder {
public:
    FrameBuilder(const ShownScreen& shown, const TerminalCaps& caps, const GlyphTable& glyphs,
                 TerminalSize size)
        : shown_(shown), caps_(caps), glyphs_(glyphs), size_(size) {}

    void DrawView(const ScreenModel& model);
    void DrawNotice(std::string_view gameName);
    Frame Take() { return {std::move(bytes_), std::move(shown_)}; }

private:
    void MoveTo(int row, int column);
    bool ClearingIsShorter(const ScreenModel& model) const;

    ShownScreen shown_;
    const TerminalCaps& caps_;
    const GlyphTable& glyphs_;
    TerminalSize size_;
    std::string bytes_;
};

void FrameBuilder::MoveTo(int row, int column) {
    if (row == shown_.Row && column == shown_.Column) return;
    constexpr int ShortHop = 6;  // rewriting a few cells is shorter than a cursor move
    if (row == shown_.Row && shown_.Column >= 0 && column > shown_.Column &&
        column - shown_.Column <= ShortHop) {
        for (int c = shown_.Column; c < column; ++c) bytes_ += glyphs_[shown_.At(row, c)];
    } else {
        bytes_ += caps_.CursorTo(row, column);
    }
    shown_.Row = row;
    shown_.Column = column;
}

// After a clear of the screen most changed cells become blank: clearing the
// terminal and drawing what is left is then less to send than every blank.
bool FrameBuilder::ClearingIsShorter(const ScreenModel& model) const {
    int changed = 0;
    int filled = 0;
    for (int r = 0; r < ViewRows; ++r) {
        std::string_view row = model.ViewRow(r + 1);
        for (int c = 0; c < GridColumns; ++c) {
            const auto b = static_cast<unsigned char>(row[static_cast<std::size_t>(c)]);
            if (b != ' ') ++filled;
            if (b != shown_.At(r, c)) ++changed;
        }
    }
    return changed > filled + 64;
}

void FrameBuilder::DrawView(const ScreenModel& model) {
    const bool whole = shown_.Stale || ClearingIsShorter(model);
    if (whole) {
        bytes_ += caps_.Clear;
        std::fill(shown_.Cells.begin(), shown_.Cells.end(), ' ');
        shown_.Row = shown_.Column = 0;
    }
    const bool lastCellScrolls = caps_.LastCellScrolls();
    for (int r = 0; r < ViewRows; ++r) {
        std::string_view row = model.ViewRow(r + 1);
        for (int c = 0; c < GridColumns; ++c) {
            const auto b = static_cast<unsigned char>(row[static_cast<std::size_t>(c)]);
            unsigned char& cell = shown_.At(r, c);
            if (cell == b) continue;
            if (lastCellScrolls && r == size_.Lines - 1 && c == size_.Columns - 1) continue;
            MoveTo(r, c);
            bytes_ += glyphs_[b];
            cell = b;
            // At the right margin the terminal's cursor position is unclear.
            shown_.Column = (c + 1 < size_.Columns) ? c + 1 : -1;
        }
    }
    const bool caret = model.CursorInView();
    if (caret) {
        MoveTo(model.CursorY() - model.ViewTop(), model.CursorX() - 1);
    } else if (caps_.CaretOff.empty()) {
        // A terminal that cannot hide its caret gets it parked in the corner.
        MoveTo(size_.Lines - 1, size_.Columns - 1);
    }
    if (caret != shown_.CaretShown || whole) {
        bytes_ += caret ? caps_.CaretOn : caps_.CaretOff;
        shown_.CaretShown = caret;
    }
    if (model.Beeps() != shown_.BeepsRung) {
        bytes_ += caps_.Bell;  // once a frame, however many beeps came since the last
        shown_.BeepsRung = model.Beeps();
    }
    shown_.Version = model.Version();
    shown_.Stale = false;
    shown_.Notice.clear();
}

void FrameBuilder::DrawNotice(std::string_view gameName) {
    if (!shown_.Stale) return;  // already on screen
    bytes_ += caps_.Clear;
    bytes_ += caps_.CaretOff;
    shown_.CaretShown = false;
    shown_.Notice.clear();
    int y = 0;
    for (const std::string& line : SmallTerminalNotice(size_, gameName)) {
        // Word-wrapped to whatever width there is.
        std::size_t at = 0;
        while (at < line.size() && y < size_.Lines) {
            int width = size_.Columns;
            if (y == size_.Lines - 1 && caps_.LastCellScrolls()) --width;  // as in the view
            std::size_t take =
                std::min<std::size_t>(static_cast<std::size_t>(width), line.size() - at);
            if (at + take < line.size()) {
                const std::size_t space = line.rfind(' ', at + take);
                if (space != std::string::npos && space > at) take = space - at;
            }
            bytes_ += caps_.CursorTo(y++, 0);
            bytes_.append(line, at, take);
            shown_.Notice.push_back(line.substr(at, take));
            at += take;
            while (at < line.size() && line[at] == ' ') ++at;
        }
    }
    shown_.Row = shown_.Column = -1;
    // What the cells show is unknown to the view: drawn whole once there is room.
    std::fill(shown_.Cells.begin(), shown_.Cells.end(), ' ');
    shown_.Stale = false;
}

// "by 1 row", "by 3 columns": how much larger the window must get.
std::string Shortfall(int have, int need, const char* unit) {
    if (have >= need) return {};
    const int missing = need - have;
    return " by " + std::to_string(missing) + " " + unit + (missing == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> SmallTerminalNotice(TerminalSize size, std::string_view gameName) {
    const std::string rows = Shortfall(size.Lines, ViewRows, "row");
    const std::string cols = Shortfall(size.Columns, GridColumns, "column");
    return {
        std::string(gameName) + " needs a terminal of at least 80 columns by 25 rows.",
        "This one is " + std::to_string(size.Columns) + " x " + std::to_string(size.Lines) + ".",
        "Please make the window larger" + rows + (rows.empty() || cols.empty() ? "" : " and") +
            cols + ".",
        "The game is paused until then. Ctrl+C quits.",
    };
}

Frame RenderFrame(const ScreenModel& model, const ShownScreen& shown, const TerminalCaps& caps,
                  const GlyphTable& glyphs, TerminalSize size, std::string_view gameName) {
    if (!size.TooSmall() && !shown.Stale && model.Version() == shown.Version) {
        return {{}, shown};
    }
    FrameBuilder builder(shown, caps, glyphs, size);
    if (size.TooSmall()) {
        builder.DrawNotice(gameName);
    } else {
        builder.DrawView(model);
    }
    return builder.Take();
}

}  // namespace sqx

#include "WebConsole.h"

#include <emscripten.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "ExitStatus.h"
#include "TerminalCaps.h"

namespace sqx {

namespace {

// clang-format off
EM_JS(void, PageWrite, (const char* bytes, int length), {
    Module.sqxPage.write(HEAPU8.slice(bytes, bytes + length));
});

EM_ASYNC_JS(void, PageWait, (double deadlineMs), {
    await Module.sqxPage.wait(deadlineMs);
});

// Copies up to `capacity` typed bytes into `bytes`; returns how many.
EM_JS(int, PageTakeInput, (char* bytes, int capacity), {
    const input = Module.sqxPage.takeInput(capacity);
    HEAPU8.set(input, bytes);
    return input.length;
});

// Announcements, one a line.
EM_JS(void, PageSay, (const char* lines), {
    Module.sqxPage.say(UTF8ToString(lines).split("\n"));
});

EM_JS(bool, PageReading, (), {
    return Module.sqxPage.reading();
});

// The recording's asciicast text, as UTF-8 bytes.
EM_JS(void, PageRecorded, (const char* text, int length), {
    Module.sqxPage.recorded(HEAPU8.slice(text, text + length));
});
// clang-format on

constexpr int RepeatKey = '?';

bool IsRoomKey(int key) { return key == 'r' || key == 'R'; }

void Say(const Words& words) {
    if (words.empty()) return;
    std::string lines;
    for (const std::string& line : words) {
        if (!lines.empty()) lines += '\n';
        lines += line;
    }
    PageSay(lines.c_str());
}

// The console whose recording the page asks for: the one running, if any.
const WebConsole* current = nullptr;

CastHeader PageCastHeader(const char* title) {
    CastHeader header;
    header.Width = GridColumns;
    header.Height = ViewRows;
    header.Timestamp = static_cast<std::int64_t>(std::time(nullptr));
    header.Title = title;
    header.Term = "xterm-256color";  // what the frames are made for (XtermCaps)
    return header;
}

}  // namespace

// For the page's "Save recording": the recording so far, through
// Module.sqxPage.recorded; nothing when no game runs.
extern "C" EMSCRIPTEN_KEEPALIVE void sqx_send_recording() {
    if (current != nullptr) current->SendRecording();
}

WebConsole::WebConsole(const char* title)
    : startMs_(emscripten_get_now()),
      title_(title),
      presenter_(XtermCaps(), GlyphTable::Utf8(), title),
      // Ends with the caret shown, as sqx --record's recordings do.
      recording_(PageCastHeader(title), presenter_.Caps().CaretOn) {
    presenter_.SendFirst(presenter_.Caps().TitleSequence(title));
    SetUtf8Input(true);
    current = this;
}

WebConsole::~WebConsole() {
    if (current == this) current = nullptr;
}

// The frame alone is recorded, without the title, as the terminal's
// recording leaves out what belongs to the player's terminal.
void WebConsole::Present() {
    const Presenter::Output out = presenter_.Next(Screen(), Window().Size());
    if (!out.Bytes.empty()) {
        const auto at = std::chrono::microseconds(
            static_cast<std::int64_t>((emscripten_get_now() - startMs_) * 1000.0));
        recording_.Record(at, out.Frame(), Screen());
        PageWrite(out.Bytes.data(), static_cast<int>(out.Bytes.size()));
    }
    const Words words = announcer_.Next(Screen());
    if (!words.empty()) lastWords_ = words.back();
    Say(words);
}

bool WebConsole::TakesKey(int key) {
    if ((key != RepeatKey && !IsRoomKey(key)) || !PageReading()) return false;
    if (IsRoomKey(key)) {
        const Words rows = Announcer::RoomRows(Screen());
        Say(rows);
        return !rows.empty();
    }
    if (!lastWords_.empty()) Say({lastWords_});
    return true;
}

void WebConsole::SendRecording() const {
    const std::string text = recording_.Text();
    PageRecorded(text.data(), static_cast<int>(text.size()));
}

void WebConsole::End() {
    Present();
    // The page keeps the whole recording after the game has gone.
    SendRecording();
    const TerminalCaps& caps = presenter_.Caps();
    const std::string bytes = caps.CaretOff + caps.TitleSequence("(Inactive " + title_ + ")");
    PageWrite(bytes.data(), static_cast<int>(bytes.size()));
}

std::int64_t WebConsole::SourceNow() {
    return static_cast<std::int64_t>(emscripten_get_now() - startMs_);
}

void WebConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    const std::optional<std::int64_t> at = SourceDeadline(deadlineMs);
    PageWait(at ? startMs_ + static_cast<double>(*at) : -1.0);
    char bytes[4096];
    for (;;) {
        const int n = PageTakeInput(bytes, sizeof bytes);
        if (n > 0) Typed(std::string_view(bytes, static_cast<std::size_t>(n)));
        if (n < static_cast<int>(sizeof bytes)) break;
    }
}

void WebConsole::Break() { std::exit(ExitStatus::Break); }

}  // namespace sqx

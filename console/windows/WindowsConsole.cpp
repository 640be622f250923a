// The Windows console behind the console, and RunInTerminal for Windows.
// It wires together the guard, which owns every change made to the console
// and the screen the game is drawn on (WindowsGuard.h, WindowsScreen.h:
// the player's buffer by VT where the console processes it, else a second
// buffer written cell by cell; in reader mode, lines appended to the
// player's buffer), the input records (WindowsEvents.h) and the
// wait (WindowsWait.h). The clock, the window's state and the run are the
// console core's.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "Console.h"
#include "ConsoleError.h"
#include "ExitStatus.h"
#include "Presenter.h"
#include "ProgramRun.h"
#include "RunInTerminal.h"
#include "WindowsEvents.h"
#include "WindowsGuard.h"
#include "WindowsWait.h"

namespace sqx {

namespace {

class WindowsConsole final : public Console {
public:
    // Throws ConsoleError, the console left as it was, when it cannot be set up.
    // With `reader`, reader mode: the screen's words as lines (ReaderLines.h).
    WindowsConsole(HANDLE in, HANDLE out, const char* gameName, bool reader);

protected:
    std::int64_t SourceNow() override { return CounterNow() - start_; }
    void Present() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override { std::exit(ExitStatus::Break); }

private:
    void Resize();
    // Takes the input records waiting; false when there were none.
    bool ReadInput();

    std::int64_t start_ = CounterNow();
    InputWait wait_;
    WindowsGuard guard_;
    InputRecords input_;
};

WindowsConsole::WindowsConsole(HANDLE in, HANDLE out, const char* gameName, bool reader)
    : Console(CounterFrequency()), guard_(in, out, gameName, reader), input_(in) {
    SetUtf8Input(true);
    if (Presenter* lines = guard_.Screen().Reader()) ReadOutWith(*lines);
    guard_.Watch(Screen());
    Resize();
}

void WindowsConsole::Present() {
    if (guard_.Restored()) return;
    guard_.Screen().Present(Screen(), Window().Size());
}

// The window's size, as the game's screen reports it.
void WindowsConsole::Resize() {
    Resized(guard_.Screen().WindowSize().value_or(Window().Size()));
    guard_.Screen().Forget();
}

void WindowsConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    std::optional<std::int64_t> deadline = SourceDeadline(deadlineMs);
    if (deadline) *deadline += start_;
    for (;;) {
        const InputWait::Woken woken = wait_.Wait(guard_.In(), deadline);
        // A wait that cannot work would spin: the game ends as on a hang-up.
        if (woken == InputWait::Woken::Failed) std::exit(ExitStatus::Break);
        if (woken == InputWait::Woken::Deadline || ReadInput()) return;
    }
}

bool WindowsConsole::ReadInput() {
    const std::optional<ConsoleInput> input = input_.Read();
    if (!input) std::exit(ExitStatus::Break);
    if (input->Resized) {
        Resize();
        Present();
    }
    if (input->Bytes.empty()) return input->Resized;
    Typed(input->Bytes);
    return true;
}

int Refuse(const char* prefix, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", prefix, what.c_str());
    return ExitStatus::Refused;
}

}  // namespace

int RunInTerminal(const char* /*invokedAs*/, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options) {
    if (options.RecordPath != nullptr) {
        return Refuse(texts.MessagePrefix, "--record is not available on Windows");
    }
    ProgramRun run(texts.MessagePrefix);
    std::optional<WindowsConsole> console;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    try {
        console.emplace(in, GetStdHandle(STD_OUTPUT_HANDLE), texts.GameName, options.Reader);
    } catch (const ConsoleError& error) {
        const std::string what = error.what();
        const bool noConsole = what.rfind("needs a terminal", 0) == 0;
        return Refuse(texts.MessagePrefix,
                      (noConsole ? "" : "cannot set up the terminal: ") + what);
    }
    HandleConsoleEvents(in);
    return run.Play(*console, body);
}

}  // namespace sqx

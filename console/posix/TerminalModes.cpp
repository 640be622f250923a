// Sequences sent:
//   smcup / rmcup (terminfo)  alternate screen on / off
//   sgr0, cnorm               plain text, caret shown, when leaving
//   BE / BD (terminfo)        bracketed paste on (a paste is not typing) / off,
//                             ESC [ ? 2004 h / l where TERM names a family
//                             known to have it
//   ESC [ > 1 u / ESC [ < u   kitty keyboard protocol: push flags 1 (keys
//                             told apart from sequences, so Escape needs no
//                             wait) / pop them; only where the terminal
//                             answered ESC [ ? u
//   ESC [ = 1 ; 1 u           the same flags set again on the entry pushed,
//                             after a stop that left it there
//   TS or tsl, title, fsl     window title (ESC ] 2 ; title BEL where TERM
//                             names a titled family): the program's path, then
//                             "(Inactive <path>)" once the program has ended
//   ESC [ 6 n                 where is the cursor? (asked at the start, to
//                             tell whether the alternate screen is honoured)
//   ESC 7 ESC [ ? u ESC 8     the keyboard protocol's flags? (asked with the
//                             first cursor question), between a save and a
//                             restore of the cursor: st takes ESC [ ? u for
//                             "restore cursor", which would move the cursor
//                             and fail the alternate screen's check
//   ESC [ c                   device attributes: asked last, as a fence that
//                             every terminal answers, so a terminal without
//                             the protocol is not waited for

#include "TerminalModes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "ConsoleError.h"
#include "Descriptors.h"

namespace sqx {

namespace {

constexpr const char* AskCursorPosition = "\x1b[6n";
constexpr const char* AskKeyboardFlags = "\0337\x1b[?u\0338\x1b[c";
constexpr const char* PushKeyboardFlags = "\x1b[>1u";
constexpr const char* SetKeyboardFlags = "\x1b[=1;1u";
constexpr std::string_view PopKeyboardFlags = "\x1b[<u";
// How long a question to the terminal is given; one that never answers is
// taken to honour the alternate screen.
constexpr std::chrono::milliseconds AnswerTime{250};

}  // namespace

TerminalModes::TerminalModes(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd) {
    if (tcgetattr(inputFd_, &saved_) != 0) throw SystemError("cannot read the terminal's settings");
    program_ = saved_;
    program_.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    program_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    program_.c_cc[VMIN] = 1;
    program_.c_cc[VTIME] = 0;
}

void TerminalModes::SetRaw() {
    if (tcsetattr(inputFd_, TCSADRAIN, &program_) != 0) {
        throw SystemError("cannot set the terminal's settings");
    }
    raw_ = true;
}

void TerminalModes::SetRawAgain() {
    tcsetattr(inputFd_, TCSADRAIN, &program_);
    raw_ = true;
}

void TerminalModes::PutBackSettings() {
    if (!raw_) return;
    tcsetattr(inputFd_, TCSANOW, &saved_);
    raw_ = false;
}

void TerminalModes::PutBackSettingsAfterOutput() {
    tcsetattr(inputFd_, TCSADRAIN, &saved_);
    raw_ = false;
}

void TerminalModes::Prepare(const TerminalCaps& caps, std::string_view title) {
    const Answers first = Ask("", true);
    keyboardProtocol_ = first.KeyboardFlags.has_value();
    alternate_ = !caps.EnterAlternate.empty() && AlternateScreenHonoured(caps, first.Cursor);
    // Each screen has its own stack of keyboard flags: popped before rmcup,
    // on the screen they were pushed on.
    if (keyboardProtocol_) leaveBytes_.Add(PopKeyboardFlags);
    leaveBytes_.Add(caps.Plain);
    // Without an alternate screen, or on a terminal that ignores it, the game
    // drew on the normal one: clear it, so the last view printed after this
    // stands alone above the prompt, from the top.
    leaveBytes_.Add(alternate_ ? caps.LeaveAlternate : caps.Clear);
    // After rmcup, which may bring back a saved caret state.
    leaveBytes_.Add(caps.CaretOn);
    leaveBytes_.Add(caps.PasteOff);
    enterBytes_ = (alternate_ ? caps.EnterAlternate : std::string()) + caps.Plain + caps.PasteOn;
    titleBytes_ = caps.TitleSequence(title);
    inactiveTitle_.Add(caps.TitleSequence("(Inactive " + std::string(title) + ")"));
}

std::string TerminalModes::EnterBytes() {
    std::string bytes = enterBytes_;
    if (keyboardProtocol_) {
        bytes += keyboardPushed_ ? SetKeyboardFlags : PushKeyboardFlags;
        keyboardPushed_ = true;
    }
    return bytes;
}

// The pop leads the leave bytes where the terminal has the protocol.
std::string_view TerminalModes::LeaveBytes() const {
    std::string_view bytes = leaveBytes_.View();
    if (keyboardProtocol_ && !keyboardPushed_) bytes.remove_prefix(PopKeyboardFlags.size());
    return bytes;
}

// Asks where the cursor is, after writing `before`, and with
// `askKeyboardProtocol` the keyboard protocol's flags, fenced by the device
// attributes. The answers are taken out of what the terminal sends; the rest
// is the player's typing.
TerminalModes::Answers TerminalModes::Ask(const std::string& before, bool askKeyboardProtocol) {
    const std::string question =
        before + AskCursorPosition + (askKeyboardProtocol ? AskKeyboardFlags : "");
    Answers answers;
    if (!WriteAll(outputFd_, question.data(), question.size())) return answers;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + AnswerTime;
    std::string input;
    bool answered = false;
    while (!answered) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        pollfd in{inputFd_, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) break;
        char bytes[256];
        const ssize_t n = ::read(inputFd_, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        input.append(bytes, static_cast<std::size_t>(n));
        if (!answers.Cursor) answers.Cursor = TakeCursorReport(input);
        if (!askKeyboardProtocol) {
            answered = answers.Cursor.has_value();
            continue;
        }
        if (!answers.KeyboardFlags) answers.KeyboardFlags = TakeKeyboardFlags(input);
        answered = TakeDeviceAttributes(input);
    }
    if (!answered) answerOutstanding_ = true;
    typedAhead_ += input;
    return answers;
}

// An alternate screen in the way of 1049 brings the cursor back to where it
// was when the screen was entered; one that is ignored leaves it where it
// was moved to. Terminals that never answer are taken to honour it.
bool TerminalModes::AlternateScreenHonoured(const TerminalCaps& caps,
                                            std::optional<CursorPosition> start) {
    if (!start) return true;
    const int away = (start->Row == 1 && start->Column == 1) ? 1 : 0;
    const std::optional<CursorPosition> back =
        Ask(caps.EnterAlternate + caps.CursorTo(away, away) + caps.LeaveAlternate, false).Cursor;
    return !back || *back == *start;
}

}  // namespace sqx

// The console the game draws on and reads keys from: the screen model, the
// key queue and the millisecond clock, with a back end underneath (the real
// terminal, the browser page, or a scripted one for tests). One console is
// current at a time;
// the conio-style functions in conio.h act on it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>

#include "ConsoleClock.h"
#include "FrameRenderer.h"
#include "KeyDecoder.h"
#include "ScreenModel.h"
#include "WindowState.h"

namespace sqx {

class Presenter;

inline constexpr std::size_t KeyQueueLimit = 64;

// How far the clock reading `later` lies after `earlier`, taken across the
// wrap of the 32-bit reading: negative when it lies before. Right for
// readings less than 24.8 days apart.
constexpr std::int32_t ClockDifference(std::int32_t later, std::int32_t earlier) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) -
                                     static_cast<std::uint32_t>(earlier));
}

class Console {
public:
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console() = default;

    ScreenModel& Screen() { return screen_; }
    const ScreenModel& Screen() const { return screen_; }

    // Waits for a key (Ctrl+C ends the program instead) and returns its code.
    int ReadKey(bool echo);
    // Milliseconds since the console started, signed 32-bit: the 64-bit
    // clock modulo 2^32, so it wraps to -2^31 after 24.8 days.
    std::int32_t Clock() { return static_cast<std::int32_t>(NowMs()); }
    // Presents the screen, then sleeps until the clock reads deadlineMs or
    // input arrives (queued as keys), whichever is first. The reading is
    // taken as the moment within 24.8 days of now that reads so.
    void WaitUntil(std::int32_t deadlineMs);
    std::size_t PendingKeys() const { return keys_.size(); }

protected:
    // The back end's clock reads ticksPerSecond ticks a second.
    explicit Console(std::int64_t ticksPerSecond = 1000) : clock_(ticksPerSecond) {}

    // The back end's monotonic clock: ticks since it started.
    virtual std::int64_t SourceNow() = 0;
    // Milliseconds since the console started, on a clock that does not wrap
    // and stands still while held (HoldClock). Everything inside the console
    // times itself on this one.
    std::int64_t NowMs() { return clock_.Ms(SourceNow()); }
    // The reading of SourceNow() at which NowMs() reaches deadlineMs: none
    // without a deadline, or while the clock is held.
    std::optional<std::int64_t> SourceDeadline(std::optional<std::int64_t> deadlineMs) const;
    void HoldClock(ConsoleClock::Hold why, bool held) { clock_.Set(why, held, SourceNow()); }
    bool ClockHeld() const { return clock_.Held(); }

    // The window has a new size: too small for the view, the clock stands
    // still and the notice takes what is typed. The back end then draws the
    // window afresh.
    void Resized(TerminalSize size);
    const WindowState& Window() const { return window_; }
    // Bytes typed at the keyboard: to the decoder, or to the notice while it
    // shows, where only Ctrl+C acts (it ends the program, as Break()).
    void Typed(std::string_view bytes);
    // Brings what the player sees up to date with the screen model.
    virtual void Present() = 0;
    // Blocks until input arrives or the deadline passes (no deadline: until
    // input). Hands arriving bytes to Deliver() / Expire().
    virtual void AwaitInput(std::optional<std::int64_t> deadlineMs) = 0;
    // Ctrl+C reached a key read: ends the program with status 255.
    [[noreturn]] virtual void Break() = 0;
    // Called at each key read with the queue empty, before waiting.
    virtual void BeforeKeyWait() {}
    // Called at each key read once the view has followed the cursor.
    virtual void OnKeyRead() {}
    // Reader mode, the same on every back end that has it: `presenter` (in
    // reader mode, Presenter.h) answers its read-back keys as they arrive,
    // kept from the game, and every key read presents, a key typed ahead
    // too: a text told only once whole would otherwise go unsaid.
    void ReadOutWith(Presenter& presenter) { reader_ = &presenter; }
    // Whether a key typed is the console's own, kept from the game: in reader
    // mode the presenter's read-back keys; a back end that tells its words
    // another way (the page) answers its own.
    virtual bool TakesKey(int key);

    void Deliver(std::string_view bytes, std::int64_t nowMs);
    void ExpireDecoder(std::int64_t nowMs);
    std::optional<std::int64_t> DecoderDeadline() const { return decoder_.Deadline(); }
    void SetUtf8Input(bool utf8) {
        decoder_ = KeyDecoder(utf8);
        utf8_ = utf8;
    }
    void ExpectAnswerUntil(std::int64_t untilMs) { decoder_.ExpectAnswerUntil(untilMs); }
    // The terminal speaks the kitty keyboard protocol: a lone ESC is no Escape.
    void SpeaksKeyboardProtocol() { decoder_.SpeaksKeyboardProtocol(); }
    void DropPendingKeys() { keys_.clear(); }
    bool BreakPending() const { return breakPending_; }

private:
    void Take(const DecodedInput& input);

    ScreenModel screen_;
    ConsoleClock clock_;
    WindowState window_;
    KeyDecoder decoder_;
    bool utf8_ = true;
    std::deque<int> keys_;
    bool breakPending_ = false;
    Presenter* reader_ = nullptr;  // reader mode's presenter, or null
};

// The console the conio functions act on, or null.
Console* CurrentConsole();

// Makes a console current and sends std::cout and std::cerr into it for its
// lifetime; every insertion lands in the screen model at once.
class ConsoleSession {
public:
    explicit ConsoleSession(Console& console);
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;
    ~ConsoleSession();

private:
    class Writer : public std::streambuf {
    public:
        explicit Writer(Console& console) : console_(console) {}

    protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

    private:
        Console& console_;
    };

    Console* previous_;
    Writer writer_;
    std::streambuf* coutBuf_;
    std::streambuf* cerrBuf_;
};

// Puts std::cout and std::cerr back on their own buffers. Exit paths call it
// before the session's objects may be gone.
void DetachStreams();

}  // namespace sqx

/*
 * Carries typed bytes to the game as keys, and the game's stream output to the screen. Typed
 * offers the bytes to the window first; those meant for the game go through the decoder and Take
 * into keys_, from which ReadKey serves one at a time. A ConsoleSession makes its console current
 * and points std::cout and std::cerr at its screen. Sessions nest through the pointers each one
 * saves, so they must end in reverse order.
 */
#include "Console.h"

#include <iostream>

#include "Presenter.h"

namespace sqx {

namespace {
Console* current = nullptr;
// The buffers from before the outermost session, for DetachStreams; null while no session exists.
std::streambuf* savedCout = nullptr;
std::streambuf* savedCerr = nullptr;
}  // namespace

Console* CurrentConsole() { return current; }

void Console::Take(const DecodedInput& input) {
    for (int key : input.Keys) {
        if (TakesKey(key)) continue;
        // A full queue drops the new key and keeps the older ones.
        if (keys_.size() < KeyQueueLimit) keys_.push_back(key);
    }
    // A flag rather than a queued key, so a full queue can't lose it and ReadKey acts on it ahead
    // of waiting keys.
    if (input.Break) breakPending_ = true;
}

bool Console::TakesKey(int key) { return reader_ != nullptr && reader_->ReadBack(key, screen_); }

void Console::Deliver(std::string_view bytes, std::int64_t nowMs) {
    Take(decoder_.Feed(bytes, nowMs));
}

std::optional<std::int64_t> Console::SourceDeadline(std::optional<std::int64_t> deadlineMs) const {
    if (!deadlineMs) return std::nullopt;
    return clock_.ReadingAt(*deadlineMs);
}

void Console::Resized(TerminalSize size) {
    window_.Resize(size);
    HoldClock(ConsoleClock::Hold::SmallWindow, window_.TooSmall());
}

void Console::Typed(std::string_view bytes) {
    const std::int64_t now = NowMs();
    switch (window_.Type(bytes, now, utf8_)) {
    case WindowState::Typed::ForTheGame:
        Deliver(bytes, now);
        break;
    case WindowState::Typed::Dropped:
        break;
    case WindowState::Typed::Break:
        Break();
    }
}

void Console::ExpireDecoder(std::int64_t nowMs) { Take(decoder_.Expire(nowMs)); }

int Console::ReadKey(bool echo) {
    screen_.FollowCursor();
    OnKeyRead();
    // A key already queued would skip the loop and its Present, so with a reader the screen is
    // presented here first.
    if (reader_ != nullptr) Present();
    while (keys_.empty() && !breakPending_) {
        if (!decoder_.Deadline()) BeforeKeyWait();
        // Tested again in case BeforeKeyWait brought input, since waiting now would leave it
        // unread.
        if (!keys_.empty() || breakPending_) break;
        Present();
        AwaitInput(decoder_.Deadline());
        ExpireDecoder(NowMs());
    }
    // Break must not return while keys_ is empty: front() needs a key.
    if (breakPending_) Break();
    const int key = keys_.front();
    keys_.pop_front();
    if (echo) screen_.Put(static_cast<unsigned char>(key));
    return key;
}

void Console::WaitUntil(std::int32_t deadlineMs) {
    Present();
    const std::int64_t now = NowMs();
    std::int64_t wakeAt = now + ClockDifference(deadlineMs, static_cast<std::int32_t>(now));
    // A pending decoder deadline can end the wait early, and there is no loop here, so the caller
    // must check the time again.
    if (auto decoderDeadline = decoder_.Deadline(); decoderDeadline && *decoderDeadline < wakeAt) {
        wakeAt = *decoderDeadline;
    }
    AwaitInput(wakeAt);
    ExpireDecoder(NowMs());
}

// The writer sets up no buffer, so single characters arrive here one by one and reach the screen
// at once.
std::streambuf::int_type ConsoleSession::Writer::overflow(int_type ch) {
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        console_.Screen().Put(static_cast<unsigned char>(traits_type::to_char_type(ch)));
    }
    return traits_type::not_eof(ch);
}

std::streamsize ConsoleSession::Writer::xsputn(const char* s, std::streamsize n) {
    console_.Screen().Write(std::string_view(s, static_cast<std::size_t>(n)));
    return n;
}

ConsoleSession::ConsoleSession(Console& console)
    : previous_(current),
      writer_(console),
      coutBuf_(std::cout.rdbuf()),
      cerrBuf_(std::cerr.rdbuf()) {
    current = &console;
    // In a nested session std::cout already holds the outer writer, so only the outermost saves
    // the buffers.
    if (savedCout == nullptr) {
        savedCout = coutBuf_;
        savedCerr = cerrBuf_;
    }
    std::cout.rdbuf(&writer_);
    std::cerr.rdbuf(&writer_);
}

ConsoleSession::~ConsoleSession() {
    std::cout.rdbuf(coutBuf_);
    std::cerr.rdbuf(cerrBuf_);
    current = previous_;
    if (current == nullptr) {
        savedCout = nullptr;
        savedCerr = nullptr;
    }
}

// Gives the streams back while sessions still exist; `current` stays as it is, and outside a
// session nothing happens.
void DetachStreams() {
    if (savedCout != nullptr) {
        std::cout.rdbuf(savedCout);
        std::cerr.rdbuf(savedCerr);
    }
}

}  // namespace sqx

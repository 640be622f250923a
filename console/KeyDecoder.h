// Turns the bytes a terminal sends into the game's key codes. A pure object
// with two doors: Feed() for bytes that arrived at a moment, Expire() for the
// passing of time. Everything else a terminal can send (cursor and keypad
// keys, function keys, modified keys, mouse and focus reports, pastes,
// replies to queries) is swallowed whole and never read as Escape.
//
// Keys that count: printable characters as typed, Enter 13, Escape 27,
// Backspace 8 (DEL 127 as well), Tab 9 and Ctrl+letter 1-26. Ctrl+C is not a
// key: it is reported as a break. The same keys come from a terminal that
// speaks the kitty keyboard protocol as ESC [ code ; modifiers u, where
// Escape needs no wait. UTF-8 input yields its Latin-1 character
// where there is one (U+00A0..U+00FF), otherwise nothing.
//
// In a locale that is not UTF-8 a byte of 160 or more is its Latin-1
// character, as a Latin-1 terminal sends it. Many terminals send UTF-8
// whatever the program's locale (C or POSIX in containers and over ssh), so
// a well-formed UTF-8 character arriving whole in one read is still one key,
// read as in a UTF-8 locale.
//
// Sequences recognised (ESC is 0x1b):
//   ESC [ digits $                      rxvt's Shift-modified keypad keys
//   ESC [ params intermediates final    CSI: cursor, keypad, function and
//                                       modified keys, SGR and urxvt mouse,
//                                       focus (ESC [ I / ESC [ O), replies
//   ESC [ [ letter                      Linux console F1-F5
//   ESC [ M b x y                       X10 mouse report (three raw bytes)
//   ESC [ 200 ~ ... ESC [ 201 ~         bracketed paste: the text is dropped
//   ESC O params final                  SS3: application cursor keys, F1-F4
//   ESC [ code [; modifiers] u          a key of the kitty keyboard protocol:
//                                       Escape 27, Enter 13, Tab 9,
//                                       Backspace 127, characters, Ctrl+letter
//                                       (Ctrl+C 99 a break); the lock bits
//                                       (CapsLock 64, NumLock 128) are not
//                                       modifiers; with Alt or the like, nothing
//   ESC ] / P / _ / ^ / X ... BEL|ESC \ OSC, DCS, APC, PM and SOS strings
//   ESC key                             Escape, then the key: what tmux and
//                                       screen send for Escape and a key pressed
//                                       within their escape time (the game has
//                                       no Alt keys)
//   ESC alone, then the Escape wait     Escape
//
// A started CSI, SS3 or UTF-8 character waits SequenceWaitMs for each next
// byte, as a slow link may split it; past that it is dropped, never read as
// keys. While an answer to the console's own question is due, an ESC begins
// that answer and is never Escape.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sqx {

struct DecodedInput {
    std::vector<int> Keys;
    bool Break = false;  // Ctrl+C was among the bytes
};

// Times are milliseconds on a 64-bit clock, which does not wrap.
class KeyDecoder {
public:
    // How long a lone ESC waits for a next byte before it counts as Escape.
    static constexpr std::int32_t EscapeWaitMs = 25;
    // ...once the terminal has split a sequence right after its ESC: a link
    // that splits may split there again.
    static constexpr std::int32_t SplitLinkEscapeWaitMs = 50;
    // How long a started sequence (CSI, SS3, a UTF-8 character) may wait for
    // its next byte before it is dropped as broken.
    static constexpr std::int32_t SequenceWaitMs = 1000;
    // How long an unfinished string (OSC, DCS, paste) may stay open between
    // two bytes before it is given up.
    static constexpr std::int32_t StringWaitMs = 500;

    // utf8: whether the locale is UTF-8.
    explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

    // Bytes that arrived together at nowMs (one read).
    DecodedInput Feed(std::string_view bytes, std::int64_t nowMs);
    // Time passed: finishes whatever waited too long (a lone ESC becomes Escape).
    DecodedInput Expire(std::int64_t nowMs);
    // When Expire() next has something to do, if anything is pending.
    std::optional<std::int64_t> Deadline() const;
    // An answer to a question asked of the terminal may still come until
    // untilMs: an ESC that arrives before then begins it.
    void ExpectAnswerUntil(std::int64_t untilMs) { answerDueUntilMs_ = untilMs; }
    // The lone-ESC wait now in force.
    std::int32_t EscapeWait() const { return escapeWaitMs_; }

private:
    enum class State { Ground, Escape, Csi, CsiBracket, Mouse, Ss3, String, StringEscape };

    void Byte(unsigned char b, DecodedInput& out);
    void Ground(unsigned char b, DecodedInput& out);
    void Utf8(unsigned char b, DecodedInput& out);
    bool ReadsAsUtf8(unsigned char lead) const;
    void AfterEscape(unsigned char b, DecodedInput& out);
    void InCsi(unsigned char b, DecodedInput& out);
    bool EndsCsi(unsigned char b) const;
    void FinishCsi(unsigned char final, DecodedInput& out);
    void ProtocolKey(DecodedInput& out) const;
    void Emit(int key, DecodedInput& out) const;
    bool Pending() const { return state_ != State::Ground || utf8Left_ > 0; }
    bool InString() const { return state_ == State::String || state_ == State::StringEscape; }
    bool AnswerDue() const { return lastByteMs_ < answerDueUntilMs_; }
    std::int64_t PendingUntil() const;

    bool utf8_;
    std::string_view ahead_;  // the bytes of this read after the one being decoded
    State state_ = State::Ground;
    std::string params_;             // parameter bytes of the CSI being read
    unsigned char lastCsiByte_ = 0;  // the CSI's last parameter or intermediate byte
    int mouseLeft_ = 0;              // raw bytes still owed by an X10 mouse report
    bool altPrefix_ = false;         // ESC ESC: whatever follows is Alt-modified
    std::uint32_t codePoint_ = 0;
    std::uint32_t utf8Min_ = 0;
    int utf8Left_ = 0;
    bool inPaste_ = false;
    std::int32_t escapeWaitMs_ = EscapeWaitMs;
    std::int64_t lastByteMs_ = 0;
    std::int64_t answerDueUntilMs_ = INT64_MIN;
};

}  // namespace sqx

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
// Escape needs no wait. Once the console knows the terminal speaks it, a
// lone ESC is only ever the start of a sequence, never Escape. UTF-8 input
// yields its Latin-1 character where there is one (U+00A0..U+00FF),
// otherwise nothing.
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
//                                       focus (ESC [ I / ESC [ O), replies;
//                                       params 0x30-0x3f, intermediates
//                                       0x20-0x2f, final 0x40-0x7e
//   ESC [ 0x20-0x3f in another order final
//                                       not well formed (a parameter byte
//                                       after an intermediate, or too long):
//                                       dropped whole, up to its final byte
//   ESC [ ... ESC / CAN / SUB           ESC starts a new sequence; CAN (0x18)
//                                       and SUB (0x1a) cancel the CSI; any
//                                       other control, DEL or byte of 128 or
//                                       more ends it and is read as itself
//   ESC [ [ letter                      Linux console F1-F5
//   ESC [ M b x y                       X10 mouse report (three raw bytes)
//   ESC [ 200 ~ ... ESC [ 201 ~         bracketed paste: the text is dropped
//   ESC O params final                  SS3: application cursor keys, F1-F4
//   ESC [ code[:alternates] [; modifiers[:event] [; text]] u
//                                       a key of the kitty keyboard protocol:
//                                       Escape 27, Enter 13, Tab 9,
//                                       Backspace 127, characters, Ctrl+letter
//                                       (Ctrl+C 99 a break); the lock bits
//                                       (CapsLock 64, NumLock 128) are not
//                                       modifiers; with Alt or the like,
//                                       Shift+Tab, or as a release (event 3),
//                                       nothing; a repeat (event 2) counts
//   ESC ] / P / _ / ^ / X ... BEL|ESC \ OSC, DCS, APC, PM and SOS strings
//   ESC key                             Escape, then the key: what tmux and
//                                       screen send for Escape and a key pressed
//                                       within their escape time (the game has
//                                       no Alt keys)
//   ESC alone, then the Escape wait     Escape (where the terminal does not
//                                       speak the keyboard protocol)
//
// A started CSI, SS3 or UTF-8 character waits SequenceWaitMs for each next
// byte, as a slow link may split it; past that it is dropped, never read as
// keys. While an answer to the console's own question is due, or once the
// terminal speaks the keyboard protocol, a lone ESC begins a sequence: it
// waits SequenceWaitMs too, and is then dropped, never Escape.
//
// The rest of a sequence so given up may still come, late (a loaded machine,
// a stalled link): the first read after the give-up (the Expire() or Feed()
// that finds the wait run out), if it comes within LateTailWaitMs of it, is
// checked for a tail. A tail is what would have
// ended the sequence: for a CSI parameter and intermediate bytes up to a
// final byte, for SS3 parameter bytes up to a final byte, for a lone ESC a
// '[' or 'O' and such a tail; it must lie whole at the start of that read. It
// is swallowed; the rest of the read, or the whole read when it holds no
// tail, is read as usual. So a later read, a read after that time, and any
// read that does not end a tail in itself (a digit typed alone) are keys as
// ever; what a tail can eat is a final byte (a letter) typed alone as the
// first read within LateTailWaitMs of a give-up.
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
    // How long after a sequence is given up its late tail is still looked for.
    static constexpr std::int32_t LateTailWaitMs = 2000;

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
    // The terminal speaks the kitty keyboard protocol (it answered the
    // protocol's question, and its flags are pushed): Escape comes as
    // ESC [ 27 u, so a lone ESC is the start of a sequence.
    void SpeaksKeyboardProtocol() { protocol_ = true; }
    // The lone-ESC wait now in force, where a lone ESC may be Escape.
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
    // Whether a lone ESC now only begins a sequence.
    bool EscapeBeginsSequence() const { return protocol_ || AnswerDue(); }
    std::int64_t PendingUntil() const;
    std::size_t LateTailLength(std::string_view bytes) const;

    bool utf8_;
    std::string_view ahead_;  // the bytes of this read after the one being decoded
    State state_ = State::Ground;
    std::string params_;             // parameter bytes of the CSI being read
    unsigned char lastCsiByte_ = 0;  // the CSI's last parameter or intermediate byte
    bool csiBroken_ = false;         // the CSI being read is not well formed
    int mouseLeft_ = 0;              // raw bytes still owed by an X10 mouse report
    bool altPrefix_ = false;         // ESC ESC: whatever follows is Alt-modified
    std::uint32_t codePoint_ = 0;
    std::uint32_t utf8Min_ = 0;
    int utf8Left_ = 0;
    bool inPaste_ = false;
    std::int32_t escapeWaitMs_ = EscapeWaitMs;
    std::int64_t lastByteMs_ = 0;
    std::int64_t answerDueUntilMs_ = INT64_MIN;
    bool protocol_ = false;
    State givenUp_ = State::Ground;            // a sequence given up whose tail may come late...
    std::int64_t tailDueUntilMs_ = INT64_MIN;  // ...until then, in the next read
};

}  // namespace sqx

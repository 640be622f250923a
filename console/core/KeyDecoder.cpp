#include "KeyDecoder.h"

#include "Utf8.h"

namespace sqx {

namespace {
constexpr unsigned char Esc = 0x1b;
constexpr unsigned char CtrlC = 0x03;
constexpr unsigned char Del = 0x7f;
constexpr unsigned char Cancel = 0x18;      // CAN
constexpr unsigned char Substitute = 0x1a;  // SUB
constexpr int EscapeKey = 27;
constexpr int BackspaceKey = 8;
constexpr std::size_t ParamLimit = 32;

// The kitty keyboard protocol's modifier bits (the parameter is 1 + bits).
constexpr int ShiftBit = 1;
constexpr int CtrlBit = 4;
constexpr int LockBits = 64 | 128;  // CapsLock, NumLock: states, not modifiers
constexpr int PressEvent = 1;
constexpr int RepeatEvent = 2;

bool IsParam(unsigned char b) { return b >= 0x30 && b <= 0x3f; }
bool IsIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2f; }
bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
bool OnlyDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}
// A decimal field of a sequence, or -1 if it is none.
int Number(std::string_view field) {
    if (field.empty() || field.size() > 6 ||
        field.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    int value = 0;
    for (char c : field) value = value * 10 + (c - '0');
    return value;
}
// The part of a field before its first ':' (the sub-parameters), and the part after.
std::string_view Head(std::string_view field) { return field.substr(0, field.find(':')); }
std::string_view Tail(std::string_view field) {
    const std::size_t colon = field.find(':');
    return colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
}
// Whether every ':'-separated part of a field is a number or empty.
bool NumbersOrEmpty(std::string_view field) {
    while (!field.empty()) {
        const std::string_view part = Head(field);
        if (!part.empty() && Number(part) < 0) return false;
        if (part.size() == field.size()) break;
        field.remove_prefix(part.size() + 1);
    }
    return true;
}
bool StartsString(unsigned char b) {
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

// How many bytes at the start of `bytes` end a CSI whose parameter and
// intermediate bytes so far are `params`: more of them up to a final byte
// (or rxvt's '$'); 0 when `bytes` do not begin so.
std::size_t CsiTailLength(std::string_view bytes, std::string_view params) {
    bool digits = params.find_first_not_of("0123456789") == std::string_view::npos;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (IsFinal(b) || (b == '$' && digits && at + params.size() > 0)) return at + 1;
        if (!IsParam(b) && !IsIntermediate(b)) return 0;
        digits = digits && b >= '0' && b <= '9';
    }
    return 0;
}
// The same for SS3: parameter bytes up to a final byte.
std::size_t Ss3TailLength(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (IsFinal(b)) return at + 1;
        if (!IsParam(b)) return 0;
    }
    return 0;
}

// Whether lead and the bytes after it begin with one whole, well-formed
// UTF-8 character.
bool WholeUtf8(unsigned char lead, std::string_view rest) {
    char character[4] = {static_cast<char>(lead)};
    const std::size_t more = rest.copy(character + 1, 3);
    return Utf8LeadOf(lead) && Utf8SequenceAt({character, more + 1}) > 1;
}
}  // namespace

void KeyDecoder::Emit(int key, DecodedInput& out) const {
    if (!inPaste_) out.Keys.push_back(key);
}

DecodedInput KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
    DecodedInput out = Expire(nowMs);
    if (bytes.empty()) return out;
    lastByteMs_ = nowMs;
    // A late tail of the sequence given up is looked for in this read alone.
    if (givenUp_ != State::Ground) {
        if (nowMs < tailDueUntilMs_) bytes.remove_prefix(LateTailLength(bytes));
        givenUp_ = State::Ground;
    }
    // A sequence going on in this read after its ESC ended the last one.
    if (state_ == State::Escape && !bytes.empty() && (bytes[0] == '[' || bytes[0] == 'O')) {
        escapeWaitMs_ = SplitLinkEscapeWaitMs;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        ahead_ = bytes.substr(at + 1);
        Byte(static_cast<unsigned char>(bytes[at]), out);
    }
    ahead_ = {};
    return out;
}

// How many bytes at the start of `bytes` are the late tail of the sequence
// given up; 0 when they do not begin with one.
std::size_t KeyDecoder::LateTailLength(std::string_view bytes) const {
    switch (givenUp_) {
    case State::Csi:
        return CsiTailLength(bytes, params_);
    case State::Ss3:
        return Ss3TailLength(bytes);
    case State::Escape: {
        if (bytes.empty()) return 0;
        const std::string_view rest = bytes.substr(1);
        const std::size_t tail = bytes[0] == '['   ? CsiTailLength(rest, {})
                                 : bytes[0] == 'O' ? Ss3TailLength(rest)
                                                   : 0;
        return tail == 0 ? 0 : tail + 1;
    }
    default:
        return 0;
    }
}

// When what is pending is given up: a lone ESC after the Escape wait (unless
// it may only begin a sequence), a started sequence after the sequence wait, a
// string after the string wait.
std::int64_t KeyDecoder::PendingUntil() const {
    if (InString()) return lastByteMs_ + StringWaitMs;
    if (state_ == State::Escape && !EscapeBeginsSequence()) return lastByteMs_ + escapeWaitMs_;
    return lastByteMs_ + SequenceWaitMs;
}

std::optional<std::int64_t> KeyDecoder::Deadline() const {
    if (Pending()) return PendingUntil();
    if (inPaste_) return lastByteMs_ + StringWaitMs;
    return std::nullopt;
}

DecodedInput KeyDecoder::Expire(std::int64_t nowMs) {
    DecodedInput out;
    if (Pending() && nowMs >= PendingUntil()) {
        if (state_ == State::Escape && !EscapeBeginsSequence()) {
            // ESC ESC is Escape too: Alt+Escape, or two Escapes merged.
            Emit(EscapeKey, out);
        } else if (state_ == State::Escape || state_ == State::Csi || state_ == State::Ss3) {
            givenUp_ = state_;
            tailDueUntilMs_ = nowMs + LateTailWaitMs;
        }
        state_ = State::Ground;
        utf8Left_ = 0;
        altPrefix_ = false;
    }
    // A paste that never closed is given up after the same quiet.
    if (inPaste_ && !Pending() && nowMs >= lastByteMs_ + StringWaitMs) inPaste_ = false;
    return out;
}

void KeyDecoder::Byte(unsigned char b, DecodedInput& out) {
    switch (state_) {
    case State::Ground:
        if (utf8Left_ > 0) {
            Utf8(b, out);
        } else {
            Ground(b, out);
        }
        break;
    case State::Escape:
        AfterEscape(b, out);
        break;
    case State::Csi:
        InCsi(b, out);
        break;
    case State::CsiBracket:
        // Linux console F1-F5: ESC [ [ A..E
        state_ = State::Ground;
        break;
    case State::Mouse:
        if (--mouseLeft_ == 0) state_ = State::Ground;
        break;
    case State::Ss3:
        if (IsFinal(b)) {
            state_ = State::Ground;
        } else if (!IsParam(b)) {
            state_ = State::Ground;
            Byte(b, out);
        }
        break;
    case State::String:
        if (b == 0x07) state_ = State::Ground;
        if (b == Esc) state_ = State::StringEscape;
        break;
    case State::StringEscape:
        // ESC \ closes the string; ESC and anything else starts a new sequence.
        state_ = State::Ground;
        if (b != '\\') {
            state_ = State::Escape;
            AfterEscape(b, out);
        }
        break;
    }
}

void KeyDecoder::Ground(unsigned char b, DecodedInput& out) {
    if (b == Esc) {
        state_ = State::Escape;
        altPrefix_ = false;
        return;
    }
    if (inPaste_) return;  // pasted text is not typing
    if (b == CtrlC) {
        out.Break = true;
    } else if (b == Del) {
        Emit(BackspaceKey, out);
    } else if ((b >= 1 && b <= 26) || (b >= 0x20 && b < 0x7f)) {
        Emit(b, out);  // Ctrl+letter, Enter, Tab, Backspace; printable ASCII
    } else if (b >= 0x80) {
        if (ReadsAsUtf8(b)) {
            Utf8(b, out);
        } else if (b >= 0xa0) {
            Emit(b, out);  // Latin-1
        }
    }
    // NUL and 28-31 (Ctrl+@, Ctrl+\ and friends) yield nothing.
}

// Whether a byte of 128 or more starts a UTF-8 character: always in a UTF-8
// locale; in another only when the whole character is in this read, so that
// the rest of it is not read as Latin-1 keys of its own.
bool KeyDecoder::ReadsAsUtf8(unsigned char lead) const { return utf8_ || WholeUtf8(lead, ahead_); }

void KeyDecoder::Utf8(unsigned char b, DecodedInput& out) {
    if (utf8Left_ == 0) {
        if (const std::optional<Utf8Lead> lead = Utf8LeadOf(b)) {
            codePoint_ = lead->Bits;
            utf8Left_ = lead->More;
            utf8Min_ = lead->Least;
        }
        return;  // anything else is not a lead byte: dropped
    }
    if (!IsUtf8Continuation(b)) {
        utf8Left_ = 0;  // broken character: drop it and read b afresh
        Byte(b, out);
        return;
    }
    codePoint_ = (codePoint_ << 6) | (b & 0x3fu);
    if (--utf8Left_ > 0) return;
    if (WellFormedUtf8(codePoint_, utf8Min_) && codePoint_ >= 0xa0 && codePoint_ <= 0xff) {
        Emit(static_cast<int>(codePoint_), out);
    }
}

void KeyDecoder::AfterEscape(unsigned char b, DecodedInput& out) {
    if (b == Esc) {
        altPrefix_ = true;  // Alt+Escape, or Alt with a sequence after it
        return;
    }
    altPrefix_ = false;
    if (b == '[') {
        state_ = State::Csi;
        params_.clear();
        lastCsiByte_ = 0;
        csiBroken_ = false;
    } else if (b == 'O' || b == 'N') {
        state_ = State::Ss3;
    } else if (StartsString(b)) {
        state_ = State::String;
    } else {
        // Escape and a key together, as tmux and screen send them when the
        // key came within their escape time; or Alt+key, which the game
        // does not have: Escape is what was pressed.
        state_ = State::Ground;
        Emit(EscapeKey, out);
        Byte(b, out);
    }
}

// Whether b ends the CSI being read: a final byte, or the '$' that ends
// rxvt's Shift-modified keys (ESC [ 3 $).
bool KeyDecoder::EndsCsi(unsigned char b) const {
    return IsFinal(b) || (b == '$' && OnlyDigits(params_));
}

void KeyDecoder::InCsi(unsigned char b, DecodedInput& out) {
    if (params_.empty() && b == '[') {
        state_ = State::CsiBracket;
    } else if (params_.empty() && b == 'M') {
        state_ = State::Mouse;  // X10 mouse: button, column, row as raw bytes
        mouseLeft_ = 3;
    } else if (EndsCsi(b)) {
        FinishCsi(b, out);
    } else if (IsParam(b) || IsIntermediate(b)) {
        // A parameter byte after an intermediate, or more bytes than any key
        // has: not well formed, so nothing of it counts, up to its final byte.
        if (IsParam(b) && IsIntermediate(lastCsiByte_)) csiBroken_ = true;
        if (params_.size() < ParamLimit) {
            params_ += static_cast<char>(b);
        } else {
            csiBroken_ = true;
        }
        lastCsiByte_ = b;
    } else {
        // No byte of a CSI: CAN and SUB cancel it; ESC starts a new sequence;
        // another control (Ctrl+C, Enter), DEL or a byte of 128 or more was
        // typed, and is read as itself.
        state_ = State::Ground;
        if (b != Cancel && b != Substitute) Byte(b, out);
    }
}

void KeyDecoder::FinishCsi(unsigned char final, DecodedInput& out) {
    state_ = State::Ground;
    if (csiBroken_) return;
    if (final == 'u' && !IsIntermediate(lastCsiByte_)) ProtocolKey(out);
    if (final != '~') return;
    if (params_ == "200") inPaste_ = true;
    if (params_ == "201") inPaste_ = false;
}

// ESC [ code[:alternates] [; modifiers[:event] [; text]] u, where an empty
// modifiers field is 1 and an empty event a press. Replies (ESC [ ? flags u),
// ESC [ u and fields of another shape are no keys; nor is a release, nor a
// key with Alt, Super, Hyper or Meta.
void KeyDecoder::ProtocolKey(DecodedInput& out) const {
    if (inPaste_) return;
    std::string_view fields[3];
    std::string_view rest = params_;
    bool whole = false;  // no more fields than a key has
    for (std::string_view& field : fields) {
        const std::size_t semicolon = rest.find(';');
        field = rest.substr(0, semicolon);
        if (semicolon == std::string_view::npos) {
            whole = true;
            break;
        }
        rest.remove_prefix(semicolon + 1);
    }
    if (!whole) return;
    const int code = Number(Head(fields[0]));
    const std::string_view modifierHead = Head(fields[1]);
    const std::string_view event = Tail(fields[1]);
    const int modifiers = modifierHead.empty() ? 1 : Number(modifierHead);
    const int eventType = event.empty() ? 1 : Number(event);
    if (code < 0 || !NumbersOrEmpty(Tail(fields[0])) || !NumbersOrEmpty(fields[2])) return;
    // A press or a repeat counts; a release (3), or an event of no kind, does not.
    if (modifiers < 1 || (eventType != PressEvent && eventType != RepeatEvent)) return;
    const int bits = (modifiers - 1) & ~LockBits;
    if ((bits & ~(ShiftBit | CtrlBit)) != 0) return;
    const bool shift = (bits & ShiftBit) != 0;
    if ((bits & CtrlBit) != 0) {
        if (code == 'c') {
            out.Break = true;
        } else if (code >= 'a' && code <= 'z') {
            Emit(code - 'a' + 1, out);
        }
        return;
    }
    const bool character = (code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff);
    if (code == Del || code == BackspaceKey) {
        Emit(BackspaceKey, out);
    } else if (shift && code >= 'a' && code <= 'z') {
        Emit(code - 'a' + 'A', out);
    } else if (character || code == EscapeKey || code == '\r' || (code == '\t' && !shift)) {
        Emit(code, out);
    }
}

}  // namespace sqx

// Fuzzes the key decoder: arbitrary bytes in reads of arbitrary size, with
// arbitrary quiet between them, checked against what the game relies on:
//   - every key is 1..255 and never 3 (Ctrl+C is a break, not a key);
//   - Escape (27) comes out no more often than ESC bytes went in, and always
//     for a lone ESC typed on an idle decoder once the Escape wait is over
//     (unless the terminal speaks the keyboard protocol, where a lone ESC is
//     never Escape);
//   - nothing comes out of a bracketed paste, and a plain-text paste closes;
//   - plain typing on an idle decoder (nothing pending, or every wait run
//     out since the last byte) yields exactly its keys; in the first read
//     after a give-up, within the late-tail wait, a late tail may take some
//     of its first keys, never others;
//   - Deadline() is none when nothing is pending, lies after the last call,
//     and waiting out the deadlines always comes to an end.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "KeyDecoder.h"

namespace {

using sqx::DecodedInput;
using sqx::KeyDecoder;
using sqxfuzz::FuzzInput;

constexpr int EscapeKey = 27;
constexpr unsigned char Esc = 0x1b;
constexpr std::int32_t LongestWait = std::max(KeyDecoder::StringWaitMs, KeyDecoder::SequenceWaitMs);

// A quiet in ms: dense around the Escape wait and the string wait, sometimes long.
std::int32_t Gap(std::uint8_t choice) {
    if (choice < 100) return choice;
    if (choice < 200) return KeyDecoder::StringWaitMs - 50 + (choice - 100);
    return (choice - 200) * 40;
}

// The keys plain bytes give on an idle decoder, up to the first byte that
// may start something longer: ESC, or UTF-8 (any byte of 128 or more when
// the locale is UTF-8; otherwise a lead byte with a continuation byte after
// it in the same read, as a whole character there is read as UTF-8 too).
struct Typing {
    std::string Keys;
    bool Break = false;
    std::size_t Length = 0;  // bytes covered
};

bool MayStartUtf8(const std::string& bytes, std::size_t at) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    return b >= 0xc2 && b <= 0xf4 && at + 1 < bytes.size() &&
           (static_cast<unsigned char>(bytes[at + 1]) & 0xc0) == 0x80;
}

Typing PlainTyping(const std::string& bytes, bool utf8) {
    Typing typed;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b == Esc || (b >= 0x80 && utf8) || MayStartUtf8(bytes, at)) break;
        ++typed.Length;
        if (b == 3) {
            typed.Break = true;
        } else if (b == 0x7f) {
            typed.Keys += '\b';
        } else if ((b >= 1 && b <= 26) || (b >= 0x20 && b < 0x7f) || b >= 0xa0) {
            typed.Keys += static_cast<char>(b);
        }
    }
    return typed;
}

std::string Shown(const std::vector<int>& keys) {
    std::string text;
    for (int key : keys) text += std::to_string(key) + " ";
    return text;
}

// Whether `keys` are `typed` with its first few (perhaps none) left out.
bool TypedButItsFirstFew(const std::vector<int>& keys, std::size_t from, const std::string& typed,
                         bool wholeRead) {
    for (std::size_t eaten = 0; eaten <= typed.size(); ++eaten) {
        const std::size_t count = typed.size() - eaten;
        if (keys.size() < from + count || (wholeRead && keys.size() != from + count)) continue;
        if (std::equal(typed.begin() + static_cast<std::ptrdiff_t>(eaten), typed.end(),
                       keys.begin() + static_cast<std::ptrdiff_t>(from),
                       [](char t, int k) { return static_cast<unsigned char>(t) == k; })) {
            return true;
        }
    }
    return false;
}

class Watch {
public:
    Watch(bool utf8, bool protocol) : decoder_(utf8), utf8_(utf8), protocol_(protocol) {
        if (protocol) decoder_.SpeaksKeyboardProtocol();
    }

    void Feed(const std::string& bytes, std::int32_t gap) {
        now_ += gap;
        NoteGiveUp();
        // Idle: nothing pending, or every wait has run out since the last byte.
        const bool idle = !decoder_.Deadline() || now_ - lastByteMs_ >= LongestWait;
        const bool tailMayCome = tailLookedFor_ && now_ < tailDueUntil_;
        if (!bytes.empty()) tailLookedFor_ = false;
        escapesIn_ += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\x1b'));
        const DecodedInput out = decoder_.Feed(bytes, now_);
        Check(out);
        if (idle) {
            const Typing typed = PlainTyping(bytes, utf8_);
            const auto detail = [&] {
                return "typed on an idle decoder at " + std::to_string(now_) + " ms; keys " +
                       Shown(out.Keys);
            };
            // An ESC left over from before may end first as Escape (checked above).
            const std::size_t from = !out.Keys.empty() && out.Keys[0] == EscapeKey ? 1 : 0;
            const bool wholeRead = typed.Length == bytes.size();
            if (tailMayCome) {
                SQX_FUZZ_CHECK(TypedButItsFirstFew(out.Keys, from, typed.Keys, wholeRead),
                               detail());
            } else {
                SQX_FUZZ_CHECK(out.Keys.size() >= from + typed.Keys.size(), detail());
                for (std::size_t k = 0; k < typed.Keys.size(); ++k) {
                    SQX_FUZZ_CHECK(out.Keys[from + k] == static_cast<unsigned char>(typed.Keys[k]),
                                   detail());
                }
                if (wholeRead)
                    SQX_FUZZ_CHECK(out.Keys.size() == from + typed.Keys.size(), detail());
            }
            if (typed.Break) SQX_FUZZ_CHECK(out.Break, detail());
            if (wholeRead)
                SQX_FUZZ_CHECK(!decoder_.Deadline(), "plain typing left something pending");
            // A lone ESC after plain typing must count once the quiet has passed.
            escapeOwed_ = !protocol_ && !bytes.empty() && typed.Length == bytes.size() - 1 &&
                          static_cast<unsigned char>(bytes.back()) == Esc;
        } else if (!bytes.empty()) {
            escapeOwed_ = false;
        }
        if (!bytes.empty()) lastByteMs_ = now_;
        CheckDeadline();
    }

    void Expire(std::int32_t gap) {
        now_ += gap;
        NoteGiveUp();
        Check(decoder_.Expire(now_));
        CheckDeadline();
    }

    // Waits as the console does with no input: to each deadline in turn.
    void WaitOut() {
        for (int step = 0; step < 4 && decoder_.Deadline(); ++step) {
            now_ = std::max(now_, *decoder_.Deadline());
            NoteGiveUp();
            Check(decoder_.Expire(now_));
        }
        SQX_FUZZ_CHECK(!decoder_.Deadline(), "waiting out the deadlines never ends");
    }

    // A bracketed paste typed on an idle decoder: nothing may come out of it.
    void Paste(FuzzInput& in) {
        if (decoder_.Deadline()) return;
        std::string text = in.Bytes(1024);
        bool plain = true;
        for (char& c : text) {
            if (c == '~') c = '?';  // keeps the text from closing the paste itself
            if (static_cast<unsigned char>(c) == Esc) plain = false;
        }
        const std::string open = "\x1b[200~";
        const std::string close = "\x1b[201~";
        const std::size_t split = in.Byte() % open.size();
        Feed(open.substr(0, split), in.Byte() % KeyDecoder::EscapeWaitMs);
        pasting_ = true;
        Feed(open.substr(split), in.Byte() % KeyDecoder::EscapeWaitMs);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t take = 1 + in.Byte() % 64u;
            Feed(text.substr(at, take), in.Byte() % 100);
            at += take;
        }
        const std::size_t closeSplit = in.Byte() % close.size();
        Feed(close.substr(0, closeSplit), in.Byte() % KeyDecoder::EscapeWaitMs);
        Feed(close.substr(closeSplit), in.Byte() % KeyDecoder::EscapeWaitMs);
        pasting_ = false;
        if (plain) SQX_FUZZ_CHECK(!decoder_.Deadline(), "a plain-text paste did not close");
    }

private:
    // A call now gives up what is pending: from now the late tail of a
    // sequence may be looked for in the next read.
    void NoteGiveUp() {
        if (decoder_.Deadline() && *decoder_.Deadline() <= now_) {
            tailLookedFor_ = true;
            tailDueUntil_ = now_ + KeyDecoder::LateTailWaitMs;
        }
    }

    void Check(const DecodedInput& out) {
        const auto keys = [&] {
            return "keys " + Shown(out.Keys) + "at " + std::to_string(now_) + " ms, last byte at " +
                   std::to_string(lastByteMs_) + " ms";
        };
        std::size_t escapes = 0;
        for (int key : out.Keys) {
            SQX_FUZZ_CHECK(key >= 1 && key <= 255, keys());
            SQX_FUZZ_CHECK(key != 3, keys());
            if (key == EscapeKey) ++escapes;
        }
        escapesOut_ += escapes;
        SQX_FUZZ_CHECK(escapesOut_ <= escapesIn_, "more Escapes than ESC bytes; " + keys());
        if (escapeOwed_ && now_ - lastByteMs_ >= decoder_.EscapeWait()) {
            SQX_FUZZ_CHECK(escapes >= 1, "a lone ESC did not count after the quiet; " + keys());
            escapeOwed_ = false;
        }
        if (pasting_) {
            SQX_FUZZ_CHECK(out.Keys.empty(), "a key came out of a paste; " + keys());
            SQX_FUZZ_CHECK(!out.Break, "a pasted Ctrl+C broke; " + keys());
        }
    }

    void CheckDeadline() {
        const auto deadline = decoder_.Deadline();
        if (!deadline) return;
        const auto detail = [&] {
            return "deadline " + std::to_string(*deadline) + " ms at " + std::to_string(now_) +
                   " ms, last byte at " + std::to_string(lastByteMs_) + " ms";
        };
        SQX_FUZZ_CHECK(*deadline > now_, detail());
        SQX_FUZZ_CHECK(*deadline == lastByteMs_ + decoder_.EscapeWait() ||
                           *deadline == lastByteMs_ + KeyDecoder::SequenceWaitMs ||
                           *deadline == lastByteMs_ + KeyDecoder::StringWaitMs,
                       detail());
    }

    KeyDecoder decoder_;
    bool utf8_;
    bool protocol_;
    bool tailLookedFor_ = false;
    std::int64_t tailDueUntil_ = 0;
    std::int64_t now_ = 0;
    std::int64_t lastByteMs_ = 0;
    std::size_t escapesIn_ = 0;
    std::size_t escapesOut_ = 0;
    bool escapeOwed_ = false;
    bool pasting_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::uint8_t kind = in.Byte();
    Watch watch((kind & 1) == 0, (kind & 2) != 0);
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        switch (op % 8) {
        case 4:
            watch.Expire(Gap(in.Byte()));
            break;
        case 5:
            watch.WaitOut();
            break;
        case 6:
            watch.Paste(in);
            break;
        default: {
            const std::int32_t gap = Gap(in.Byte());
            watch.Feed(in.Bytes(64), gap);
            break;
        }
        }
    }
    watch.WaitOut();
    return 0;
}

// Fuzzes apstring with sequences of operations on a few strings, each kept
// beside a std::string that says what it must hold and a count of the
// buffer it must have (default 1 byte, a new copy length + 1, assignment
// keeping a buffer that is big enough, appending growing to exactly the
// need, doubled for one character). Checked after every operation:
//   - every string's length, text and NUL terminator match its model;
//   - a string keeps its buffer whenever it need not grow (no operation
//     shrinks or needlessly replaces it), and strings never share one;
//   - substr, find, the six comparisons, operator[], << , >> and getline
//     give what the model gives.
// Lengths stay at most 32767: a longer result ends the program by design,
// so operations that would make one are skipped.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "FuzzInput.h"
#include "apstring.h"

namespace {

using sqxfuzz::FuzzInput;

// The cap counts characters, not bytes: with the NUL the largest buffer is MaxLength + 1 = 32768
// bytes, the ceiling Grown applies.
constexpr std::size_t MaxLength = 32767;
constexpr int Slots = 4;

// Byte order with bytes as 0..255, a prefix first.
int Compare(const std::string& a, const std::string& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < shorter; ++k) {
        // The casts matter where char is signed: there byte 0x80 is -128 and would sort before 'A'
        // instead of after it. Only the sign of the result is used by the caller.
        const int d = static_cast<unsigned char>(a[k]) - static_cast<unsigned char>(b[k]);
        if (d != 0) return d;
    }
    // The shared bytes are equal here, so length decides: "ab" comes before "abc", and two empty
    // texts give 0.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// What a NUL-terminated text holds: the bytes before the first NUL.
std::string UpToNul(const std::string& text) { return text.substr(0, text.find('\0')); }

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The buffer size a string must have after appending count bytes.
std::size_t Grown(std::size_t capacity, std::size_t newLength, std::size_t count) {
    // Strictly less, because the NUL needs a byte too: a capacity of 4 holds 3 characters.
    // Appending nothing also ends here, since a length is always below its capacity.
    if (newLength < capacity) return capacity;
    std::size_t grown = newLength + 1;
    // Bringing a full 4-byte buffer to length 4 needs 5 bytes and doubles to 10. The count
    // decides, not the operator, so += with a one-character string doubles as well. Near the limit
    // the doubling is cut off: length 24574 would ask for 49150 bytes and gets 32768.
    if (count == 1) grown *= 2;
    return std::min(grown, MaxLength + 1);
}

// The three members describe one string and must change together. Value is held by pointer so that
// a whole apstring can be swapped for a newly constructed one, and the initial values agree with
// each other: empty text, one byte.
struct Slot {
    std::unique_ptr<apstring> Value = std::make_unique<apstring>();
    std::string Model;
    std::size_t Capacity = 1;
};

// Each round of Run notes where the buffers are, applies one operation to both the apstring and
// its model, predicts the new capacity and then checks all the slots, not just the one it changed.
class Strings {
public:
    void Run(FuzzInput& in) {
        // An operation cut short by the end of the input still runs in full, since reads past the
        // end give 0; the loop then stops.
        while (!in.Empty()) {
            const std::uint8_t op = in.Byte();
            Slot& a = slots_[in.Byte() % Slots];
            // a and b may be the same slot, which is how self-assignment, appending a string to
            // itself and comparing it with itself come up.
            Slot& b = slots_[in.Byte() % Slots];
            // Must come before the operation: CheckAll needs the addresses from before the change
            // to tell whether a buffer moved.
            Remember();
            // Stays true for operations that only read and for those skipped by an early break, so
            // the checks then demand that nothing moved.
            bool keeps = true;  // whether a's buffer must stay where it is
            switch (op % 20) {
            case 0:
                Replace(a, std::make_unique<apstring>(), "", 1);
                keeps = false;
                break;
            case 1: {
                const std::string text = in.Bytes(512);
                // The constructor is given only a pointer and so stops at the first NUL: the bytes
                // a, b, NUL, c make the model "ab" with a capacity of 3.
                const std::string model = UpToNul(text);
                Replace(a, std::make_unique<apstring>(text.c_str()), model, model.size() + 1);
                keeps = false;
                break;
            }
            case 2: {
                const std::string model = b.Model;
                // The copy is sized by the text, not by the source's buffer: a 3-character string
                // in 10 bytes is copied into 4, even when a and b are one slot.
                Replace(a, std::make_unique<apstring>(*b.Value), model, model.size() + 1);
                keeps = false;
                break;
            }
            case 3:
                // For a slot assigned to itself this is true, because its capacity already covers
                // its own length plus the NUL.
                keeps = Assigned(a, b.Model.size());
                *a.Value = *b.Value;
                a.Model = b.Model;
                break;
            case 4: {
                const std::string text = in.Bytes(512);
                const std::string model = UpToNul(text);
                keeps = Assigned(a, model.size());
                *a.Value = text.c_str();
                a.Model = model;
                break;
            }
            case 5: {
                // Assigned a tail of its own text: s = s.c_str() + k.
                const std::size_t k = in.Word() % (a.Model.size() + 1);
                // Built from a pointer, so the tail also ends at a NUL inside the text: with a, b,
                // NUL, c and k = 1 it is "b". A tail is never longer than the whole, so the buffer
                // must stay, and source and destination overlap in it.
                const std::string model(a.Model.c_str() + k);
                keeps = Assigned(a, model.size());
                *a.Value = a.Value->c_str() + k;
                a.Model = model;
                break;
            }
            case 6: {
                const char ch = static_cast<char>(in.Byte());
                keeps = Assigned(a, 1);
                *a.Value = ch;
                // Built by count, so a NUL character gives a string of length 1, not an empty one.
                a.Model = std::string(1, ch);
                break;
            }
            case 7: {
                if (a.Model.size() + b.Model.size() > MaxLength) break;
                const std::string appended = b.Model;
                // Appended works out the new length from the model, so it has to run before the
                // model grows.
                keeps = Appended(a, appended.size());
                *a.Value += *b.Value;
                a.Model += appended;
                break;
            }
            case 8: {
                if (a.Model.size() + 1 > MaxLength) break;
                const char ch = static_cast<char>(in.Byte());
                keeps = Appended(a, 1);
                *a.Value += ch;
                a.Model += ch;
                break;
            }
            case 9: {
                Slot& c = slots_[in.Byte() % Slots];
                if (b.Model.size() + c.Model.size() > MaxLength) break;
                const std::string model = b.Model + c.Model;
                const std::string bBefore = b.Model;
                const std::string cBefore = c.Model;
                const apstring sum = *b.Value + *c.Value;
                Same(sum, model, "lhs + rhs");
                // Both operands are checked before a is assigned, because a may be the same slot
                // as b or c and would then rightly differ.
                Same(*b.Value, bBefore, "lhs + rhs changed lhs");
                Same(*c.Value, cBefore, "lhs + rhs changed rhs");
                keeps = Assigned(a, model.size());
                *a.Value = sum;
                a.Model = model;
                break;
            }
            case 10: {
                if (b.Model.size() + 1 > MaxLength) break;
                const char ch = static_cast<char>(in.Byte());
                const bool front = in.Byte() & 1;
                const std::string model = front ? ch + b.Model : b.Model + ch;
                const apstring sum = front ? ch + *b.Value : *b.Value + ch;
                Same(sum, model, front ? "ch + str" : "str + ch");
                keeps = Assigned(a, model.size());
                *a.Value = sum;
                a.Model = model;
                break;
            }
            case 11: {
                const int pos = in.Int();
                const int len = in.Int();
                // pos and len can be negative or at the limits of int; Substr says what such
                // requests must give.
                const std::string model = Substr(b.Model, pos, len);
                const apstring part = b.Value->substr(pos, len);
                Same(part, model, "substr");
                keeps = Assigned(a, model.size());
                *a.Value = part;
                a.Model = model;
                break;
            }
            case 12: {
                const std::size_t found = a.Model.find(b.Model);
                // The two npos differ: std::string's is the largest size_t, apstring's is the int
                // -1, so the result is translated. An empty b is found at 0, even in an empty a.
                const int want = found == std::string::npos ? npos : static_cast<int>(found);
                SQX_FUZZ_CHECK(a.Value->find(*b.Value) == want, "find(str)");
                break;
            }
            case 13: {
                const char ch = static_cast<char>(in.Byte());
                const std::size_t found = a.Model.find(ch);
                const int want = found == std::string::npos ? npos : static_cast<int>(found);
                SQX_FUZZ_CHECK(a.Value->find(ch) == want, "find(ch)");
                break;
            }
            case 14: {
                const int order = Compare(a.Model, b.Model);
                const apstring& l = *a.Value;
                const apstring& r = *b.Value;
                SQX_FUZZ_CHECK((l == r) == (order == 0), "==");
                SQX_FUZZ_CHECK((l != r) == (order != 0), "!=");
                SQX_FUZZ_CHECK((l < r) == (order < 0), "<");
                SQX_FUZZ_CHECK((l <= r) == (order <= 0), "<=");
                SQX_FUZZ_CHECK((l > r) == (order > 0), ">");
                SQX_FUZZ_CHECK((l >= r) == (order >= 0), ">=");
                break;
            }
            case 15: {
                // An empty string has no valid index, and the modulo below would divide by zero.
                if (a.Model.empty()) break;
                const int k = static_cast<int>(in.Word() % a.Model.size());
                // The const reference selects the const overload; the second check goes through
                // the non-const one.
                const apstring& fixed = *a.Value;
                SQX_FUZZ_CHECK(fixed[k] == a.Model[static_cast<std::size_t>(k)],
                               "const operator[]");
                SQX_FUZZ_CHECK((*a.Value)[k] == a.Model[static_cast<std::size_t>(k)], "operator[]");
                break;
            }
            case 16: {
                if (a.Model.empty()) break;
                // The index stays below the length, so the terminator is never overwritten.
                // Writing a NUL here is allowed and leaves the length as it was.
                const int k = static_cast<int>(in.Word() % a.Model.size());
                const char ch = static_cast<char>(in.Byte());
                (*a.Value)[k] = ch;
                a.Model[static_cast<std::size_t>(k)] = ch;
                break;
            }
            case 17: {
                std::ostringstream out;
                out << *a.Value;
                SQX_FUZZ_CHECK(out.str() == a.Model, "operator<<");
                break;
            }
            case 18:
                keeps = ReadWord(a, in.Bytes(256), in.Byte() & 1);
                break;
            default:
                keeps = ReadLine(a, in.Bytes(256));
                break;
            }
            CheckAll(&a, keeps);
        }
    }

private:
    void Replace(Slot& slot, std::unique_ptr<apstring> value, const std::string& model,
                 std::size_t capacity) {
        // The new apstring was made while the old one was still alive, so its address differs from
        // the one Remember noted, and CheckAll can see that the object was replaced.
        slot.Value = std::move(value);
        slot.Model = model;
        slot.Capacity = capacity;
    }

    // Assignment of a text of this length: true when the buffer is kept.
    static bool Assigned(Slot& slot, std::size_t length) {
        // Unlike appending, assignment never doubles: one character put into a 1-byte buffer gives
        // capacity 2, where appending it gives 4.
        if (slot.Capacity >= length + 1) return true;
        slot.Capacity = length + 1;
        return false;
    }

    static bool Appended(Slot& slot, std::size_t count) {
        // The capacity changes only when the text no longer fits, so an equal capacity means the
        // buffer was kept.
        const std::size_t grown = Grown(slot.Capacity, slot.Model.size() + count, count);
        const bool keeps = grown == slot.Capacity;
        slot.Capacity = grown;
        return keeps;
    }

    static std::string Substr(const std::string& text, int pos, int len) {
        const long long size = static_cast<long long>(text.size());
        // A negative pos becomes 0 without shortening len: pos -2 with len 3 gives the first three
        // characters, not one.
        long long from = std::max(pos, 0);
        if (from >= size) return "";
        // The sum is done in long long, since a len near INT32_MAX would overflow an int. With
        // "hello", pos 3 and len 10, last is 12, is cut to 4 and gives "lo"; a len of 0 or less
        // puts last before from and gives "".
        long long last = from + static_cast<long long>(len) - 1;
        if (last >= size) last = size - 1;
        if (last < from) return "";
        return text.substr(static_cast<std::size_t>(from),
                           static_cast<std::size_t>(last - from + 1));
    }

    // Word input: white space skipped first unless noskipws; the word ends at
    // white space, which is put back.
    bool ReadWord(Slot& slot, const std::string& text, bool noSkip) {
        std::istringstream is(text);
        if (noSkip) is >> std::noskipws;
        is >> *slot.Value;
        std::size_t at = 0;
        if (!noSkip) {
            while (at < text.size() && IsWhiteSpace(text[at])) ++at;
        }
        std::string word;
        if (at < text.size()) {
            // The first byte is taken whatever it is. Under noskipws that can be white space: " ab
            // c" gives the word " ab" and leaves " c".
            word += text[at++];
            while (at < text.size() && !IsWhiteSpace(text[at])) word += text[at++];
        }
        const bool ended = at < text.size();
        // The stream must be good only if white space stopped the word. For "abc" the word is
        // stored, yet the stream ends in a failed state because the input ran out; the same goes
        // for empty or all-blank input.
        SQX_FUZZ_CHECK(static_cast<bool>(is) == ended, "operator>> stream state");
        if (ended) {
            const std::string rest{std::istreambuf_iterator<char>(is), {}};
            SQX_FUZZ_CHECK(rest == text.substr(at), "operator>> did not leave the rest unread");
        }
        return Read(slot, word);
    }

    bool ReadLine(Slot& slot, const std::string& text) {
        std::istringstream is(text);
        getline(is, *slot.Value);
        const std::size_t end = text.find('\n');
        // Without a newline end is npos, so the line is the whole text; it is still stored
        // although the stream is expected to fail.
        const std::string line = text.substr(0, end);
        SQX_FUZZ_CHECK(static_cast<bool>(is) == (end != std::string::npos), "getline stream state");
        if (end != std::string::npos) {
            const std::string rest{std::istreambuf_iterator<char>(is), {}};
            // The newline itself is consumed: "ab\ncd" leaves "cd", whereas a word leaves its
            // white space unread.
            SQX_FUZZ_CHECK(rest == text.substr(end + 1), "getline did not leave the rest unread");
        }
        return Read(slot, line);
    }

    // The string was emptied, then grown one character at a time.
    static bool Read(Slot& slot, const std::string& text) {
        const std::size_t before = slot.Capacity;
        // Replays the growth from the capacity already there, as emptying a string frees nothing.
        // Reading "hello" into 1 byte goes 1, 4, 10, while a string that already has 10 bytes
        // keeps them.
        for (std::size_t length = 1; length <= text.size(); ++length) {
            slot.Capacity = Grown(slot.Capacity, length, 1);
        }
        slot.Model = text;
        return slot.Capacity == before;
    }

    static void Same(const apstring& value, const std::string& model, const char* what) {
        // Length comes first, as a failed check aborts: the memcmp and the look at the terminator
        // then stay within the text. memcmp also compares what follows an inner NUL.
        SQX_FUZZ_CHECK(value.length() == static_cast<int>(model.size()),
                       std::string(what) + ": length " + std::to_string(value.length()) +
                           ", want " + std::to_string(model.size()));
        SQX_FUZZ_CHECK(std::memcmp(value.c_str(), model.data(), model.size()) == 0,
                       std::string(what) + ": text");
        SQX_FUZZ_CHECK(value.c_str()[model.size()] == '\0',
                       std::string(what) + ": no NUL after the text");
    }

    void Remember() {
        for (int s = 0; s < Slots; ++s)
            buffers_[s] = {slots_[s].Value.get(), slots_[s].Value->c_str()};
    }

    // Every string against its model; buffers stay put where they must.
    void CheckAll(const Slot* changed, bool keeps) {
        for (int s = 0; s < Slots; ++s) {
            const Slot& slot = slots_[s];
            Same(*slot.Value, slot.Model, "a string against its model");
            const bool sameObject = buffers_[s].first == slot.Value.get();
            // A new object has no earlier buffer to compare with. Strings other than the changed
            // one must keep theirs in any case; when keeps is false the buffer may move but is not
            // required to.
            if (sameObject && (&slot != changed || keeps)) {
                SQX_FUZZ_CHECK(
                    slot.Value->c_str() == buffers_[s].second,
                    "string " + std::to_string(s) + " replaced a buffer that was big enough");
            }
            // Looking only at the slots before s compares each pair once, and never a string with
            // itself.
            for (int t = 0; t < s; ++t) {
                SQX_FUZZ_CHECK(slot.Value->c_str() != slots_[t].Value->c_str(),
                               "two strings share a buffer");
            }
        }
    }

    std::array<Slot, Slots> slots_;
    // Object and buffer address of each slot as of the last Remember. They may dangle after an
    // operation, so they are only compared, never read through.
    std::array<std::pair<const apstring*, const char*>, Slots> buffers_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    // A new Strings for each input starts from four empty strings, so a result depends on that
    // input alone and can be replayed.
    Strings().Run(in);
    return 0;
}

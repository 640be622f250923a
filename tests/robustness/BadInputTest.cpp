// Bad input on the scripted console: whatever a terminal can send, at the
// menu, in a room (on entry and in the middle) and at a key prompt. Each
// input is played against a clean run that types, at the same place, only
// the keys the input stands for; the two runs must show the same screen at
// every key read and at the end, end the same way, and leave Dorvan's "!"
// where the moves put him. No input may abandon a room, move the player
// wrongly, crash, hang or leave anything on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Console.h"
#include "PlayScript.h"
#include "Text.h"

namespace {

using sqxtest::Expected;

constexpr int EscapeKey = 27;

// Where the input arrives, and a key that shows at once what it did there,
// typed after an input to prove it was not swallowed: the instructions from
// the menu, one step from either place in the room, the next screen from
// the prompt.
enum class Place { Menu, RoomEntry, RoomMiddle, Prompt };

struct PlaceInfo {
    Place Where;
    const char* Id;    // for the test's name
    const char* Name;  // for a message
    const char* Probe;
};

const PlaceInfo PlaceTable[] = {
    {Place::Menu, "Menu", "the menu", "2"},
    {Place::RoomEntry, "RoomEntry", "room 1 on entry", "k"},
    {Place::RoomMiddle, "RoomMiddle", "the middle of room 1", "j"},
    {Place::Prompt, "Prompt", "the briefing's key prompt", " "},
};
const Place Places[] = {Place::Menu, Place::RoomEntry, Place::RoomMiddle, Place::Prompt};

const PlaceInfo& Info(Place Where) { return PlaceTable[static_cast<int>(Where)]; }
const char* Name(Place Where) { return Info(Where).Name; }
std::string ProbeAt(Place Where) { return Info(Where).Probe; }

void PrintTo(Place Where, std::ostream* Out) { *Out << Name(Where); }

// Room 1 is entered at (1, 0), where I and L meet the top edge and walls; the
// middle is (3, 2), reached by K K L L, with walls and floor around it.
constexpr const char* WayToTheMiddle = "KKLL";
struct Cell {
    int X, Y;
};
Cell StartOf(Place Where) { return Where == Place::RoomMiddle ? Cell{3, 2} : Cell{1, 0}; }

// Bytes arriving as separate reads, each some time after the one before.
struct Piece {
    std::int32_t AfterMs;
    std::string Bytes;
};
using Reads = std::vector<Piece>;

// What a run came to, from the key read where the input arrived on.
struct Outcome {
    bool Reached = false;  // the run got to the place
    bool Ended = false;    // the program ended (otherwise it waited for more)
    int Status = 0;
    std::vector<sqx::Snapshot> Shots;  // the screen at every key read from there
    sqx::Snapshot Last;
};

// Plays to the place, delivers the reads there, then types nothing more: the
// run ends when the program ends or waits with nothing left. Utf8 is the
// locale's kind, as the terminal console decodes for it.
Outcome Play(Place Where, const Reads& Input, bool Utf8) {
    sqx::ScriptedConsole Console;
    Console.Utf8Locale(Utf8);
    Outcome Result;
    std::size_t From = 0;
    std::size_t Steps = 0;
    Console.OnKeyWait([&](const sqx::Snapshot& Shot) -> std::string {
        if (Result.Reached) {
            return "";
        }
        const bool Menu = sqxtest::ShowsMenu(Shot);
        const bool Prompt = sqxtest::ShowsKeyPrompt(Shot);
        const bool Room = sqxtest::ShownRoom(Shot) == 1;
        bool Here = false;
        switch (Where) {
        case Place::Menu:
            Here = Menu;
            break;
        case Place::Prompt:
            Here = Prompt;
            break;
        case Place::RoomEntry:
            Here = Room;
            break;
        case Place::RoomMiddle:
            if (Room && Steps < std::string(WayToTheMiddle).size()) {
                return std::string(1, WayToTheMiddle[Steps++]);
            }
            Here = Room;
            break;
        }
        if (!Here) {
            if (Menu) {
                return "1";
            }
            if (Prompt) {
                return " ";
            }
            return "";
        }
        Result.Reached = true;
        From = Console.Reads().size() - 1;
        std::int64_t At = Shot.TimeMs;
        for (std::size_t Next = 1; Next < Input.size(); ++Next) {
            At += Input[Next].AfterMs;
            Console.At(At, Input[Next].Bytes);
        }
        return Input.empty() ? "" : Input.front().Bytes;
    });
    try {
        Result.Status = sqx::RunScripted(Console, ProgramMain);
        Result.Ended = true;
        Result.Last = Console.Capture();
    } catch (const sqx::ScriptExhausted& Exhausted) {
        Result.Last = Exhausted.Last;
    }
    if (Result.Reached) {
        Result.Shots.assign(Console.Reads().begin() + static_cast<std::ptrdiff_t>(From),
                            Console.Reads().end());
    }
    return Result;
}

// The keys an input stands for, and whether it holds a Ctrl+C.
struct Keys {
    std::vector<int> Codes;
    bool Break = false;
};

// The keys typed plainly: one byte each (two for a character of 128 or
// more in a UTF-8 locale; one, Latin-1, in another), Escape alone before a
// quiet, Ctrl+C last.
Reads Typed(const Keys& What, bool Utf8) {
    Reads Input(1);
    for (int Code : What.Codes) {
        if (Code >= 0x80 && Utf8) {
            support::AppendUtf8(Input.back().Bytes, static_cast<char32_t>(Code));
        } else {
            Input.back().Bytes += static_cast<char>(Code);
        }
        if (Code == EscapeKey) {
            Input.push_back({sqx::KeyDecoder::EscapeWaitMs + 5, ""});
        }
    }
    if (What.Break) {
        Input.back().Bytes += '\x03';
    }
    if (Input.back().Bytes.empty()) {
        Input.pop_back();
    }
    return Input;
}

// Clean runs, shared by the cases that stand for the same keys.
const Outcome& CleanRun(Place Where, const Keys& What, bool Utf8) {
    static std::map<std::pair<Place, std::string>, Outcome> Runs;
    std::string Id = Utf8 ? "utf8:" : "latin1:";
    for (int Code : What.Codes) {
        Id += std::to_string(Code) + ",";
    }
    Id += What.Break ? "break" : "";
    auto Found = Runs.find({Where, Id});
    if (Found == Runs.end()) {
        Found = Runs.emplace(std::make_pair(Where, Id), Play(Where, Typed(What, Utf8), Utf8)).first;
    }
    return Found->second;
}

Expected AsExpected(const sqx::Snapshot& Shot) {
    Expected Want;
    Want.Rows = Shot.Rows;
    return Want;
}

testing::AssertionResult SameView(const sqx::Snapshot& Got, const sqx::Snapshot& Want) {
    testing::AssertionResult Same = sqxtest::SameScreen(Got, AsExpected(Want));
    if (!Same) {
        return Same;
    }
    if (Got.CursorX != Want.CursorX || Got.CursorY != Want.CursorY || Got.ViewTop != Want.ViewTop) {
        return testing::AssertionFailure()
               << "cursor (" << Got.CursorX << ", " << Got.CursorY << "), view top " << Got.ViewTop
               << "; want cursor (" << Want.CursorX << ", " << Want.CursorY << "), view top "
               << Want.ViewTop;
    }
    return testing::AssertionSuccess();
}

// Where the keys leave Dorvan in room 1 from the place's cell, by the room's
// rules; false when they take him out of the room (Escape, or the exit).
bool Walk(Place Where, const std::vector<int>& Codes, Cell& At) {
    const sqxtest::RoomCells Cells = sqxtest::Room(1);
    At = StartOf(Where);
    for (int Code : Codes) {
        if (Code == EscapeKey) {
            return false;
        }
        const support::Cell To =
            support::Step(Cells, {At.X, At.Y}, Code < 0x80 ? static_cast<char>(Code) : '\0');
        At = {To.x, To.y};
        if (support::EndsRoom(To)) {
            return false;
        }
    }
    return true;
}

// Plays the input at the place and holds it against the clean run of the
// keys it stands for.
void ExpectLikeTyping(Place Where, const Reads& Input, const Keys& What, bool Utf8 = true) {
    SCOPED_TRACE(Name(Where));
    const Outcome Got = Play(Where, Input, Utf8);
    const Outcome& Want = CleanRun(Where, What, Utf8);
    ASSERT_TRUE(Got.Reached && Want.Reached) << "the run never got there";
    EXPECT_EQ(Got.Ended, Want.Ended) << (Got.Ended ? "the program ended" : "the program waits");
    if (Got.Ended && Want.Ended) {
        EXPECT_EQ(Got.Status, Want.Status);
    }
    EXPECT_EQ(Got.Shots.size(), Want.Shots.size()) << "key reads made";
    const std::size_t Common = std::min(Got.Shots.size(), Want.Shots.size());
    for (std::size_t Read = 0; Read < Common; ++Read) {
        EXPECT_TRUE(SameView(Got.Shots[Read], Want.Shots[Read])) << "at key read " << Read;
    }
    EXPECT_TRUE(SameView(Got.Last, Want.Last)) << "the screen at the end";

    Cell At{};
    if (Where != Place::Menu && Where != Place::Prompt && !What.Break &&
        Walk(Where, What.Codes, At)) {
        int X = -1;
        int Y = -1;
        EXPECT_EQ(sqxtest::ShownRoom(Got.Last), 1) << "the room was left";
        ASSERT_TRUE(sqxtest::FindDorvan(Got.Last, X, Y)) << "no \"!\" in the room";
        EXPECT_EQ(X, At.X) << "Dorvan's column";
        EXPECT_EQ(Y, At.Y) << "Dorvan's row";
    }
}

// The key one byte stands for when it comes alone: printable characters,
// Enter, Tab, Backspace and Ctrl+letter as typed, DEL as Backspace, ESC as
// Escape once the quiet has passed, Ctrl+C as a break; NUL and 28-31 stand
// for nothing, and so does a lone byte of 128 or more in a UTF-8 locale (no
// character there); in another it is its Latin-1 character from 160 on.
Keys KeyOfByte(int Byte, bool Utf8) {
    if (Byte == 3) {
        return {{}, true};
    }
    if (Byte == 0x7F) {
        return {{8}};
    }
    if ((Byte >= 1 && Byte <= 27) || (Byte >= 0x20 && Byte < 0x7F) || (Byte >= 0xA0 && !Utf8)) {
        return {{Byte}};
    }
    return {};
}

class EveryByte : public testing::TestWithParam<Place> {};

TEST_P(EveryByte, ActsAsTheKeyItStandsFor) {
    for (bool Utf8 : {true, false}) {
        SCOPED_TRACE(Utf8 ? "in a UTF-8 locale" : "in a locale that is not UTF-8");
        for (int Byte = 0; Byte < 256; ++Byte) {
            SCOPED_TRACE(testing::Message() << "byte " << Byte);
            ExpectLikeTyping(GetParam(), {{0, std::string(1, static_cast<char>(Byte))}},
                             KeyOfByte(Byte, Utf8), Utf8);
        }
    }
}

std::string PlaceName(const testing::TestParamInfo<Place>& Param) { return Info(Param.param).Id; }

INSTANTIATE_TEST_SUITE_P(Places, EveryByte, testing::ValuesIn(Places), PlaceName);

// A bracketed paste of several thousand bytes holding everything that would
// count outside it: move keys, Escape, Ctrl+C, sequences, every byte value
// but the paste's own end, and UTF-8.
std::string LongPaste() {
    std::string Text;
    for (int Round = 0; Round < 24; ++Round) {
        Text += "kkkk llll iiii jjjj KLIJ \x1b \x03 \x1bk \x1b[A \x1bOB \x1b]0;t\x07 \xc3\xa9 \r\n";
        for (int Byte = 0; Byte < 256; ++Byte) {
            if (Byte != 0x1B && Byte != '~') {
                Text += static_cast<char>(Byte);
            }
        }
    }
    return "\x1b[200~" + Text + "\x1b[201~";
}

std::string Flood(const std::string& Unit, std::size_t Bytes) {
    std::string Text;
    while (Text.size() < Bytes) {
        Text += Unit;
    }
    return Text;
}

std::vector<int> Codes(const std::string& Text, std::size_t Limit = std::string::npos) {
    std::vector<int> Result;
    for (char C : Text.substr(0, Limit)) {
        Result.push_back(static_cast<unsigned char>(C));
    }
    return Result;
}

// The locale the console decodes for: UTF-8, or one that is not (C or
// POSIX, common in containers and over ssh) on a terminal that sends UTF-8.
// There each character arriving whole in one read is still one key, so the
// second half of an "\xc3\xa9" can neither answer the next prompt nor skip
// a line of a call. A character split over reads cannot be told from two
// Latin-1 keys, so those come only whole; bytes that are no UTF-8 stand for
// the Latin-1 characters a Latin-1 terminal sends.
enum class Locale { Utf8, Narrow };

struct BadInput {
    const char* Name;
    Locale In;
    std::string Bytes;
    std::vector<int> Codes = {};  // the keys it stands for
    bool Flood = false;           // more than the key queue holds: delivered whole, no probe
    // Ends in an ESC of its own: a key within the Escape wait after it would
    // be Alt-modified, so the probe comes only after the wait.
    bool EndsInEscape = false;
    bool WholeOnly = false;  // holds UTF-8 characters in a narrow locale: delivered in one read
};

std::string CaseName(const BadInput& Case) {
    return std::string(Case.In == Locale::Utf8 ? "Utf8Locale_" : "NarrowLocale_") + Case.Name;
}

void PrintTo(const BadInput& Case, std::ostream* Out) { *Out << CaseName(Case); }

// clang-format off
const BadInput BadInputCases[] = {
    {"ArrowsCsi", Locale::Utf8, "\x1b[A\x1b[B\x1b[C\x1b[D"},
    {"ArrowsSs3", Locale::Utf8, "\x1bOA\x1bOB\x1bOC\x1bOD"},
    {"FunctionKeysXterm", Locale::Utf8, "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
    {"FunctionKeysLinuxConsole", Locale::Utf8, "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
    {"FunctionKeysVt220", Locale::Utf8, "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
    {"HomeEndInsertDeletePage", Locale::Utf8, "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
    {"KeypadApplicationMode", Locale::Utf8, "\x1bOM\x1bOj\x1bOk\x1bOl\x1bOm\x1bOp\x1bOy"},
    {"CtrlModifiedKeys", Locale::Utf8, "\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D\x1b[1;5H\x1b[3;5~\x1b[6;5~\x1b[1;5P\x1b[15;5~\x1bO5P\x1bOa"},
    {"ShiftModifiedKeys", Locale::Utf8, "\x1b[1;2A\x1b[1;2D\x1b[Z\x1b[2;2~\x1b[1;2P\x1b[15;2~\x1b[24;2~\x1bO2R\x1b[a\x1b[d"},
    {"RxvtShiftDeleteHomeEnd", Locale::Utf8, "\x1b[3$\x1b[7$\x1b[8$"},
    {"AltModifiedKeys", Locale::Utf8, "\x1b[1;3A\x1b[1;3C\x1b[3;3~\x1b[1;3P\x1b\x1b[A\x1b\x1bOB\x1b\x1b[15~"},
    // Escape and a key together, as tmux and screen send them (or Alt+key):
    // Escape, then the key.
    {"EscapeMergedWithKeys", Locale::Utf8, "\x1bk\x1bl\x1bi\x1bj\x1bK\x1bL\x1b" "1\x1b" "2\x1b" "3\x1b ",
     {27, 'k', 27, 'l', 27, 'i', 27, 'j', 27, 'K', 27, 'L', 27, '1', 27, '2', 27, '3', 27, ' '}},
    {"EscapeEscape", Locale::Utf8, "\x1b\x1b", {27}, false, true},
    {"CtrlShiftAltCombinations", Locale::Utf8, "\x1b[1;4B\x1b[1;6D\x1b[1;7C\x1b[1;8A\x1b[3;8~\x1b[24;8~"},
    {"MouseX10", Locale::Utf8, "\x1b[M !!\x1b[M#!!\x1b[Mkkl\x1b[M`\xff\xff\x1b[Ma\x1b\x1b"},
    {"MouseSgr", Locale::Utf8, "\x1b[<0;10;5M\x1b[<0;10;5m\x1b[<64;3;3M\x1b[<65;3;3M\x1b[<35;200;60M"},
    {"MouseUrxvt", Locale::Utf8, "\x1b[32;10;5M\x1b[35;80;25M"},
    {"BracketedPasteLong", Locale::Utf8, LongPaste()},
    {"FocusReports", Locale::Utf8, "\x1b[I\x1b[O\x1b[I"},
    {"DeviceAttributeReplies", Locale::Utf8, "\x1b[?62;22c\x1b[>1;10;0c\x1b[?1;2c\x1b[?6c"},
    {"CursorPositionReports", Locale::Utf8, "\x1b[12;40R\x1b[25;80R\x1b[1;1R"},
    {"OscColourReplies", Locale::Utf8, "\x1b]10;rgb:ffff/ffff/ffff\x07\x1b]11;rgb:0000/0000/0000\x1b\\\x1b]4;1;rgb:cdcd/0000/0000\x07"},
    {"OscLongReply", Locale::Utf8, "\x1b]52;c;" + Flood("a2tsbCBqamlp", 3000) + "\x07"},
    {"DcsReplies", Locale::Utf8, "\x1bP1$r0m\x1b\\\x1bP1+r6b6331=1b4f50\x1b\\\x1bP>|xterm(390)\x1b\\\x1bP0$r\x1b\\"},
    {"ApcPmSosStrings", Locale::Utf8, "\x1b_kitty;k\x1b\\\x1b^private kl\x1b\\\x1bXsos ij\x1b\\"},
    {"ModeAndKeyboardReplies", Locale::Utf8, "\x1b[?2004;2$y\x1b[?1u\x1b[?1;2;3;4S"},
    {"Utf8Latin1", Locale::Utf8, "\xc3\xa9\xc2\xaf", {0xE9, 0xAF}},
    {"Utf8OutsideLatin1", Locale::Utf8, "\xe2\x82\xac\xf0\x9f\x98\x80\xe4\xb8\xad"},
    {"Utf8C1Controls", Locale::Utf8, "\xc2\x85\xc2\x9b\xc2\x90"},
    {"Utf8Invalid", Locale::Utf8, "\xff\xfe\x80\xbf\xf8\x88\x80\x80\x80\xc3"},
    {"Utf8TruncatedBeforeAKey", Locale::Utf8, "\xe2\x82l", {'l'}},
    {"Utf8Overlong", Locale::Utf8, "\xc1\xab\xe0\x81\xab\xf0\x80\x81\xab\xc0\x80\xc0\xaf"},
    {"Utf8Surrogates", Locale::Utf8, "\xed\xa0\x80\xed\xbf\xbf"},
    {"Utf8BeyondUnicode", Locale::Utf8, "\xf4\x90\x80\x80\xf5\x80\x80\x80"},
    {"FloodOfKeys", Locale::Utf8, Flood("x", 5000), Codes(Flood("x", 5000), sqx::KeyQueueLimit), true},
    {"FloodOfMoves", Locale::Utf8, Flood("kl", 4000), Codes(Flood("kl", 4000), sqx::KeyQueueLimit), true},
    {"Utf8Latin1", Locale::Narrow, "\xc3\xa9\xc2\xaf\xc3\xbf\xc2\xa0", {0xE9, 0xAF, 0xFF, 0xA0}, false, false, true},
    {"Utf8OutsideLatin1", Locale::Narrow, "\xe2\x82\xac\xf0\x9f\x98\x80\xe4\xb8\xad\xc4\x80", {}, false, false, true},
    {"Utf8C1Controls", Locale::Narrow, "\xc2\x85\xc2\x9b\xc2\x90", {}, false, false, true},
    {"Utf8AmongMoves", Locale::Narrow, "k\xc3\xa9l\xe2\x82\xacj", {'k', 0xE9, 'l', 'j'}, false, false, true},
    {"Latin1Bytes", Locale::Narrow, "\xe9\xaf\xff\xa0", {0xE9, 0xAF, 0xFF, 0xA0}},
    {"Latin1C1Bytes", Locale::Narrow, "\x85\x9b\x9f\x80", {}},
};
// clang-format on

// How the bytes reach the terminal's input.
struct Delivery {
    const char* Name;
    bool Probe;            // the place's probe key follows
    std::int32_t ApartMs;  // the probe's read, this long after (0: the same read)
    std::size_t Split;     // reads of this many bytes (0: one read)
    std::int32_t GapMs;    // between them
};

const Delivery Deliveries[] = {
    {"in one read", false, 0, 0, 0},
    {"byte by byte, 3 ms apart", false, 0, 1, 3},
    {"in reads of 7 bytes, 20 ms apart", false, 0, 7, 20},
    {"with a key after it in the same read", true, 0, 0, 0},
    {"with a key 5 ms after it", true, 5, 0, 0},
    {"with a key 30 ms after it", true, 30, 0, 0},
    {"byte by byte, then a key", true, 3, 1, 3},
};

Reads Deliver(const std::string& Bytes, const Delivery& How, Place Where) {
    Reads Input;
    const std::size_t Size = How.Split == 0 ? Bytes.size() : How.Split;
    for (std::size_t At = 0; At < Bytes.size(); At += Size) {
        Input.push_back({Input.empty() ? 0 : How.GapMs, Bytes.substr(At, Size)});
    }
    if (How.Probe && How.ApartMs == 0) {
        Input.back().Bytes += ProbeAt(Where);
    } else if (How.Probe) {
        Input.push_back({How.ApartMs, ProbeAt(Where)});
    }
    return Input;
}

// At every place: the bytes, delivered as `How` says, act as the keys
// `Codes` typed one by one (and the probe's key after them, if it has one).
void ExpectLikeTypingEverywhere(const std::string& Bytes, const Delivery& How,
                                const std::vector<int>& Codes, bool Utf8 = true) {
    for (Place Where : Places) {
        Keys What{Codes};
        if (How.Probe) {
            What.Codes.push_back(static_cast<unsigned char>(ProbeAt(Where)[0]));
        }
        ExpectLikeTyping(Where, Deliver(Bytes, How, Where), What, Utf8);
    }
}

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, CountOnlyAsTheKeysTheyStandFor) {
    const BadInput& Case = GetParam();
    for (const Delivery& How : Deliveries) {
        if (Case.Flood && (How.Probe || How.Split != 0)) {
            continue;  // the queue's limit counts only for keys arriving together
        }
        if (Case.EndsInEscape && How.Probe && How.ApartMs < sqx::KeyDecoder::EscapeWaitMs) {
            continue;
        }
        if (Case.WholeOnly && How.Split != 0) {
            continue;
        }
        SCOPED_TRACE(How.Name);
        ExpectLikeTypingEverywhere(Case.Bytes, How, Case.Codes, Case.In == Locale::Utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminal, BadInputs, testing::ValuesIn(BadInputCases),
                         [](const auto& Param) { return CaseName(Param.param); });

}  // namespace

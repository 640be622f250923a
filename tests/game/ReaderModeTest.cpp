// Reader mode's part of the console core, which the terminal and the Windows
// console share (Console::ReadOutWith): the read-back keys are answered as
// they arrive and never reach the game, and each key read tells what the
// screen says first, a key typed ahead too. Played on the scripted console
// with a reader's presenter, its lines kept as a back end would write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"
#include "Presenter.h"

namespace {

const std::string Splash = "Snurfle Industries of America Presents";
const std::string Studio = "An Ulvin Brackle Game";
const std::string Menu = "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.";

class ReaderConsole : public sqx::ScriptedConsole {
public:
    ReaderConsole() { ReadOutWith(reader_); }
    // What was written, a line each.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = written_.find("\r\n", at)) != std::string::npos;
             at = end + 2) {
            lines.push_back(written_.substr(at, end - at));
        }
        return lines;
    }

protected:
    void Present() override {
        ScriptedConsole::Present();
        written_ += reader_.Next(Screen(), Window().Size()).Bytes;
    }

private:
    sqx::Presenter reader_{sqx::XtermCaps(), sqx::GlyphTable::Utf8(), "sqx", true};
    std::string written_;
};

struct TypedAhead {
    const char* name;
    std::string typed;  // during the first splash screen
    std::vector<std::string> lines;
};

void PrintTo(const TypedAhead& c, std::ostream* out) { *out << c.name; }

class ReaderMode : public testing::TestWithParam<TypedAhead> {};

// Keys typed during the first splash screen: a read-back key says the last
// words again then and there; the game gets only the 3, at the menu, which
// is still told before the queued key is read; and the menu told once, as a
// key that is no choice would have the game draw it again.
TEST_P(ReaderMode, AnswersReadBackKeysAndTellsEachKeyReadFirst) {
    ReaderConsole console;
    console.At(100, GetParam().typed);
    EXPECT_EQ(sqx::RunScripted(console, ProgramMain), 0);
    EXPECT_EQ(console.Lines(), GetParam().lines);
    EXPECT_EQ(console.Reads().size(), 1u) << "the game read a key it should not have had";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReaderMode,
    testing::Values(TypedAhead{"NoReadBack", "3", {Splash, Studio, Menu}},
                    TypedAhead{"Repeat", "?3", {Splash, Splash, Studio, Menu}},
                    // Outside a room Tab has no rows to read: the last words again.
                    TypedAhead{"TabOutsideARoom", "\t3", {Splash, Splash, Studio, Menu}},
                    TypedAhead{
                        "BothTwice", "?\t?3", {Splash, Splash, Splash, Splash, Studio, Menu}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Tells whether a captured screen is a given screen of the game and, if it is not, what is wrong
 * with it. The menu, instructions and goodbye checks each fill a Findings with every mismatch they
 * meet and return its verdict, so that one failure lists them all. Shows makes a Screen of the
 * rows it is handed and runs a check on it until one passes or the time is up. Exactly turns a
 * whole expected screen into such a check, and KeepsAboveThePrompt applies one to what is left
 * above the shell's prompt once the program has ended.
 */
#include "GameScreens.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace e2e {

namespace {

constexpr int Width = 80;
constexpr int Height = 25;

// Collects what is wrong with a screen; the verdict lists all of it.
class Findings {
public:
    Findings(std::string_view what, const Screen& screen) : what_(what), screen_(screen) {}

    void Note(const std::string& problem) { problems_.push_back(problem); }

    // The whole row must match, so stray text on either side of the expected text is a finding
    // too.
    void ExpectRow(int row, const std::string& expected) {
        if (screen_.Row(row) != expected) {
            Note("row " + std::to_string(row) + " is \"" + screen_.Row(row) + "\", not \"" +
                 expected + "\"");
        }
    }
    // Columns count from 1: text at column 35 gets 34 spaces before it, and anything else in those
    // cells is a mismatch.
    void ExpectRowAt(int row, int col, std::string_view text) {
        ExpectRow(row, std::string(static_cast<std::size_t>(col - 1), ' ') + std::string(text));
    }
    void ExpectBlank(int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (!screen_.RowIsBlank(row)) {
                Note("row " + std::to_string(row) + " should be blank: \"" + screen_.Row(row) +
                     "\"");
            }
        }
    }
    // For rows whose wording is not compared, only that they hold something. Both ends of the
    // range are included.
    void ExpectFilled(int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (screen_.RowIsBlank(row)) {
                Note("row " + std::to_string(row) + " is blank");
            }
        }
    }

    testing::AssertionResult Verdict() const {
        // The size is judged first, and on a wrong size the problems collected are left out, since
        // rows and columns laid out for 80 x 25 say little about another size.
        if (screen_.Width() != Width || screen_.Height() != Height) {
            return testing::AssertionFailure()
                   << "the screen is " << screen_.Width() << " x " << screen_.Height() << ", not "
                   << Width << " x " << Height;
        }
        if (problems_.empty()) {
            return testing::AssertionSuccess();
        }
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "not " << what_ << ":";
        for (const auto& problem : problems_) {
            failure << "\n  - " << problem;
        }
        return failure << screen_;
    }

private:
    std::string what_;
    // Held by reference, so the screen must outlive the Findings; the checks here keep both within
    // one call.
    const Screen& screen_;
    std::vector<std::string> problems_;
};

// Takes a string rather than a char because "¯" is more than one byte in UTF-8.
std::string Repeat(std::string_view text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// Only the screen's text is lower-cased, so `word` must be given in lower case. Rows are searched
// one at a time, so a phrase broken over two rows is not found.
bool Mentions(const Screen& screen, std::string_view word) {
    for (int row = 1; row <= screen.Height(); ++row) {
        std::string text = screen.Row(row);
        // The lambda takes an unsigned char because std::tolower is undefined for negative values,
        // which the bytes of UTF-8 text have where char is signed.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (text.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct Credit {
    int col;
    int row;
    std::string_view text;
};

constexpr Credit Credits[] = {
    {55, 3, "By"},        {56, 4, "Ulvin"},           {58, 5, "Brackle"},
    {14, 11, "Starring"}, {15, 12, "Dorvan Quillby"},
};

// The columns the title's letters may use on each art row.
std::pair<int, int> ArtColumns(int row) {
    if (row <= 4) return {10, 48};
    if (row == 5) return {22, 23};  // the descender
    if (row <= 9) return {32, 53};
    // With the last column below the first no column is in range, so whatever is drawn on this row
    // is reported.
    if (row == 10) return {0, -1};  // empty between the two parts of the second word
    return {40, 61};
}

// The credits must stand at their exact places, but the title is checked loosely: a cell that is
// neither blank nor part of a credit must hold an art character within its row's columns. The
// drawing itself is not compared, so a change to the letters' shapes passes as long as it keeps to
// these bounds.
void CheckBanner(const Screen& screen, Findings& findings) {
    for (const Credit& credit : Credits) {
        if (!screen.HasTextAt(credit.col, credit.row, credit.text)) {
            findings.Note("no \"" + std::string(credit.text) + "\" at (" +
                          std::to_string(credit.col) + ", " + std::to_string(credit.row) + ")");
        }
    }
    constexpr std::string_view ArtCharacters = "|_/\\()`,.";
    for (int row = 1; row <= 14; ++row) {
        auto [first, last] = ArtColumns(row);
        bool drawn = false;
        for (int col = 1; col <= Width; ++col) {
            bool inCredit = false;
            for (const Credit& credit : Credits) {
                // One past the credit's last column: "Ulvin" at column 56 has 5 letters, so its
                // end is 61 and it covers 56 to 60. Counting bytes as columns works because the
                // credits are plain ASCII.
                int end = credit.col + static_cast<int>(credit.text.size());
                inCredit |= credit.row == row && col >= credit.col && col < end;
            }
            std::string cell = screen.TextAt(col, row, 1);
            if (inCredit || cell == " ") {
                continue;
            }
            // A cell may hold a character of several bytes; testing the size first keeps its first
            // byte from being looked up alone.
            bool artCell = cell.size() == 1 && ArtCharacters.find(cell[0]) != std::string::npos;
            if (!artCell || col < first || col > last) {
                findings.Note("row " + std::to_string(row) + " has \"" + cell + "\" at column " +
                              std::to_string(col) + ", outside the title's letters");
            }
            // A cell just reported counts as drawn too, so a row with only wrong cells is not also
            // said to have none of the letters.
            drawn = true;
        }
        if (!drawn && row != 10) {
            findings.Note("row " + std::to_string(row) + " has none of the title's letters");
        }
    }
    findings.ExpectRow(15, std::string(79, '_'));
    findings.ExpectBlank(16, 16);
}

// Only the exact value "poll" chooses the portable wait; unset or anything else means the usual
// one.
bool OnPortableWait() {
    const char* wait = std::getenv("SQX_E2E_WAIT");
    return wait != nullptr && std::string_view(wait) == "poll";
}

}  // namespace

std::string SqxProgram() {
    const char* other = std::getenv("SQX_E2E_PROGRAM");
    // An empty value counts as unset. A program named here wins over SQX_E2E_WAIT, while
    // FaultsProgram and WaitDescriptors follow SQX_E2E_WAIT alone.
    if (other != nullptr && *other != '\0') return other;
    return OnPortableWait() ? SQX_PORTABLE_PATH : SQX_PATH;
}

std::string FaultsProgram() {
    return OnPortableWait() ? SQX_PORTABLE_FAULTS_PATH : SQX_FAULTS_PATH;
}

int WaitDescriptors() { return OnPortableWait() ? 0 : SQX_WAIT_DESCRIPTORS; }

TerminalOptions SqxTerminal(int width, int height, std::string term) {
    TerminalOptions options;
    options.width = width;
    options.height = height;
    options.term = std::move(term);
    options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return options;
}

testing::AssertionResult Shows(support::Surface& surface, std::string_view what,
                               const ScreenCheck& check, Millis timeout, Screen* seen) {
    support::Rows last;
    const auto passes = [&](const support::Rows& rows) {
        return static_cast<bool>(check(Screen(rows, surface.Width())));
    };
    if (support::WaitForScreen(surface, passes, timeout, 20ms, &last)) {
        if (seen != nullptr) {
            *seen = Screen(std::move(last), surface.Width());
        }
        return testing::AssertionSuccess();
    }
    // The check runs once more on the last screen just for its message, so a check must give the
    // same answer when asked again.
    const Screen screen(std::move(last), surface.Width());
    return testing::AssertionFailure()
           << "waited " << timeout.count() << " ms for " << what << "; the screen was:" << screen
           << "\nlast check: " << check(screen).message();
}

testing::AssertionResult Shows(const TmuxTerminal& term, std::string_view what,
                               const ScreenCheck& check, Millis timeout, Screen* seen) {
    TmuxSurface surface(term);
    return Shows(surface, what, check, timeout, seen);
}

ScreenCheck Exactly(const Screen& expected) {
    // The expected screen is captured by copy, so the check may outlive the one passed in.
    return [expected](const Screen& screen) {
        if (screen == expected) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "expected:" << expected << "seen:" << screen;
    };
}

Screen FirstSplashScreen() {
    return ScreenLayout(Width, Height).Put(19, 12, FirstSplashText).Build();
}

Screen SecondSplashScreen() {
    return ScreenLayout(Width, Height).Put(28, 12, SecondSplashText).Build();
}

testing::AssertionResult IsMenuScreen(const Screen& screen) {
    Findings findings("the menu", screen);
    CheckBanner(screen, findings);
    findings.ExpectRowAt(17, 35, "1. New Game");
    findings.ExpectRowAt(18, 35, "2. Instructions");
    findings.ExpectRowAt(19, 35, "3. Quit");
    findings.ExpectBlank(20, 25);
    return findings.Verdict();
}

testing::AssertionResult IsInstructionsPage(const Screen& screen) {
    Findings findings("the instructions page", screen);
    findings.ExpectRow(1, "        S N U R F L E   Q U A N D R I V E X   I N S T R U C T I O N S");
    // The title is 61 columns wide with its spaces (13 + 3 + 19 + 3 + 23), so 61 macrons underline
    // it from end to end.
    findings.ExpectRow(2, "        " + Repeat("¯", 61));
    findings.ExpectFilled(3, 5);
    findings.ExpectBlank(6, 6);
    findings.ExpectFilled(7, 10);
    findings.ExpectBlank(11, 11);
    findings.ExpectRow(12, "HOW TO PLAY:");
    findings.ExpectRow(13,
                       "Move Dorvan (!) though each room until he reaches the end ($).  Although");
    constexpr std::string_view Row14End = "he cannot go though walls (X), so you";
    const std::string& row14 = screen.Row(14);
    // The size test comes first because the subtraction after it would wrap around on a shorter
    // row. It also demands some text before the ending.
    if (row14.size() <= Row14End.size() ||
        row14.compare(row14.size() - Row14End.size(), Row14End.size(), Row14End) != 0) {
        findings.Note("row 14 does not end in \"" + std::string(Row14End) + "\"");
    }
    findings.ExpectRow(15, "must find him another way.  Use 'I' to move Dorvan up, 'J' to move");
    findings.ExpectRow(16,
                       "Dorvan left, 'K' to move Dorvan down, and 'L' to move him right.  Press");
    findings.ExpectRow(17, "'ESC' to quit at any time.");
    findings.ExpectBlank(18, 24);
    findings.ExpectRowAt(25, 25, KeyPromptText);
    for (int row = 1; row <= Height; ++row) {
        // Counts characters, not bytes: row 2 has 8 spaces and 61 two-byte macrons, which is 130
        // bytes but only 69 columns.
        if (Utf8Length(screen.Row(row)) >= static_cast<std::size_t>(Width)) {
            findings.Note("row " + std::to_string(row) + " reaches column 80");
        }
    }
    return findings.Verdict();
}

testing::AssertionResult IsGoodbyeScreen(const Screen& screen) {
    Findings findings("the goodbye screen", screen);
    findings.ExpectBlank(1, 11);
    findings.ExpectRowAt(12, 19, GoodbyeText);
    // The web address is the publisher's own: one word with a dot in it.
    std::string address = screen.Row(13).size() > 30 ? screen.Row(13).substr(30) : "";
    // Byte 30 of the row is column 31 only if the cells before it are single bytes, which the test
    // for 30 spaces settles. A row of 30 bytes or fewer leaves the address empty and fails here.
    if (screen.TextAt(1, 13, 30) != std::string(30, ' ') || address.empty() ||
        address.front() == ' ' || address.find(' ') != std::string::npos ||
        address.find('.') == std::string::npos) {
        findings.Note("row 13 is \"" + screen.Row(13) + "\", not a web address at column 31");
    }
    findings.ExpectBlank(14, 25);
    return findings.Verdict();
}

// The wording is left open: one of four phrases will do, and the two numbers may stand anywhere on
// the screen. A notice shown together with a splash text or the menu's first choice does not pass.
testing::AssertionResult IsTooSmallNotice(const Screen& screen) {
    bool saysTooSmall = Mentions(screen, "small") || Mentions(screen, "larger") ||
                        Mentions(screen, "bigger") || Mentions(screen, "at least");
    bool namesSize = Mentions(screen, "80") && Mentions(screen, "25");
    bool gameShown = screen.Contains(FirstSplashText) || screen.Contains(SecondSplashText) ||
                     screen.Contains("1. New Game");
    if (saysTooSmall && namesSize && !gameShown) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "no notice that the terminal is too small and needs 80 x 25" << screen;
}

testing::AssertionResult KeepsAboveThePrompt(const Screen& after, const ScreenCheck& last) {
    int promptRow = 0;
    // Searched from the bottom up, so that the lowest prompt counts and an earlier one further up,
    // with a command typed after it, is passed over.
    for (int row = after.Height(); row >= 1 && promptRow == 0; --row) {
        if (after.Row(row).find(TmuxTerminal::Prompt) != std::string::npos) {
            promptRow = row;
        }
    }
    auto failure = [&](const std::string& why) {
        return testing::AssertionFailure() << why << "; after the end the screen was:" << after;
    };
    if (promptRow == 0) {
        return failure("no prompt");
    }
    if (after.Row(promptRow) != TmuxTerminal::Prompt) {
        return failure("the prompt is not alone at the start of row " + std::to_string(promptRow));
    }
    for (int row = promptRow + 1; row <= after.Height(); ++row) {
        if (!after.RowIsBlank(row)) {
            return failure("something below the prompt");
        }
    }
    // The rows above the prompt are the last screen, perhaps scrolled up by
    // `shift` rows (which must then have been blank).
    testing::AssertionResult unshifted = testing::AssertionSuccess();
    // The bound keeps the blank rows put back on top plus the rows above the prompt within the
    // screen's height. With 25 rows and the prompt on row 20 there are 19 rows above it, so shifts
    // 0 to 6 are tried.
    for (int shift = 0; shift + promptRow <= after.Height() + 1; ++shift) {
        std::vector<std::string> rows(static_cast<std::size_t>(shift));
        for (int row = 1; row < promptRow; ++row) {
            rows.push_back(after.Row(row));
        }
        // Fills up with blank rows from the prompt's row down, since a check expects a full-height
        // screen. The loop's bound means this never cuts a row off.
        rows.resize(static_cast<std::size_t>(after.Height()));
        testing::AssertionResult kept = last(Screen(std::move(rows), after.Width()));
        if (kept) {
            return kept;
        }
        // If no shift passes, the failure reports what was wrong with the rows as they stand, not
        // with the last shift tried.
        if (shift == 0) {
            unshifted = kept;
        }
    }
    return testing::AssertionFailure()
           << "the last screen is not kept above the prompt: " << unshifted.message();
}

testing::AssertionResult KeepsAboveThePrompt(const Screen& after, const Screen& last) {
    // Capturing by reference is enough here, as the check is used only within this call.
    return KeepsAboveThePrompt(after, [&](const Screen& kept) {
        if (kept == last) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "expected:" << last << "kept:" << kept;
    });
}

}  // namespace e2e

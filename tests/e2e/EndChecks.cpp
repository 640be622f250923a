/*
 * Judges what an ended program has left in its terminal, stopping at the first check that fails
 * and returning its message. One function waits for the exit and the prompt, then compares
 * settings, modes and attributes. The other waits for nothing itself, so the prompt has to be on
 * screen before it is called.
 */
#include "EndChecks.h"

namespace e2e {

testing::AssertionResult EndedAndRestored(const TmuxTerminal& term, Millis timeout) {
    if (testing::AssertionResult ended = term.WaitForExit(timeout); !ended) {
        return ended;
    }
    // Each wait has the full timeout, so the two together can take twice as long.
    if (testing::AssertionResult prompt = term.WaitForText(TmuxTerminal::Prompt, timeout);
        !prompt) {
        return prompt;
    }
    // Two empty readings would compare equal, so an empty one counts as a failure.
    if (term.SttyBefore().empty() || term.SttyBefore() != term.SttyAfter()) {
        return testing::AssertionFailure() << "stty modes changed:\n  before: " << term.SttyBefore()
                                           << "\n  after:  " << term.SttyAfter();
    }
    auto [width, height] = term.Size();
    if (TerminalModes modes = term.Modes(); modes != TerminalModes::Fresh(height)) {
        return testing::AssertionFailure() << "terminal modes left changed: " << modes << ", not "
                                           << TerminalModes::Fresh(height);
    }
    std::string attributes = term.CaptureWithAttributes();
    if (attributes.find('\x1b') != std::string::npos) {
        return testing::AssertionFailure() << "attributes or colours left on the screen:\n"
                                           << attributes;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult KeepsAboveThePromptWithHistory(const TmuxTerminal& term,
                                                        const ScreenCheck& last) {
    Screen all = term.CaptureWithHistory();
    int height = term.Size().second;
    auto failure = [&](const std::string& why) {
        return testing::AssertionFailure()
               << why << "; after the end the screen, with the rows scrolled off it, was:" << all;
    };
    int promptRow = 0;
    // Searching upwards finds the lowest prompt; rows count from 1, which leaves 0 to mean none.
    for (int row = all.Height(); row >= 1 && promptRow == 0; --row) {
        if (all.Row(row).find(TmuxTerminal::Prompt) != std::string::npos) {
            promptRow = row;
        }
    }
    if (promptRow == 0) {
        return failure("no prompt");
    }
    if (all.Row(promptRow) != TmuxTerminal::Prompt) {
        return failure("the prompt is not alone at the start of its row");
    }
    for (int row = promptRow + 1; row <= all.Height(); ++row) {
        if (!all.RowIsBlank(row)) {
            return failure("something below the prompt");
        }
    }
    std::vector<std::string> rows;
    // With height 25, a prompt on row 30 takes rows 5 to 29, and one on row 8 takes rows 1 to 7.
    for (int row = std::max(1, promptRow - height); row < promptRow; ++row) {
        rows.push_back(all.Row(row));
    }
    // Fewer rows than the height are padded with empty ones at the bottom, so the check gets a
    // full-height screen.
    rows.resize(static_cast<std::size_t>(height));
    Screen kept(std::move(rows), all.Width());
    if (testing::AssertionResult result = last(kept); !result) {
        return failure("the last screen is not kept above the prompt: " +
                       std::string(result.message()));
    }
    return testing::AssertionSuccess();
}

}  // namespace e2e

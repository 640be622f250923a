// What the page shows when a program on it fails: the fault program
// (WebFaultProgram.cpp) run on the same page, one way of ending per case.
#include <gtest/gtest.h>

#include <thread>

#include "BrowserPage.h"

namespace webtest {
namespace {

struct FaultCase {
    const char* name;
    int status;
    const char* onScreen;  // a text the last screen keeps
    const char* onPage;    // a text the error notice shows ("": none shown)
};

TEST(WebFaults, EveryWayOutKeepsTheLastScreenAndShowsWhatWentWrong) {
    if (std::string missing = MissingForBrowserTests(); !missing.empty()) {
        GTEST_SKIP() << missing << " is not installed; scripts/deps installs it";
    }
    const FaultCase cases[] = {
        {"return", 0, "Fault case: return", ""},
        // The containers' message goes to std::cerr, which is the screen.
        {"index", 1, "Illegal matrix index: 20 max index = 19", ""},
        {"assert", 3, "Fault case: assert", "Assertion failed: s != 0, file "},
        {"exception", 134, "Fault case: exception",
         "The game stopped on an internal error: an uncaught C++ exception"},
    };
    BrowserPage page(SQX_WEB_FAULTS_SITE);
    for (const FaultCase& fault : cases) {
        SCOPED_TRACE(fault.name);
        page.Open(std::string("#") + fault.name);
        std::string state;
        for (int i = 0; i < 250 && (state = page.State()).find("ended") == std::string::npos; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        const std::string ended = R"({"state":"ended","status":)" + std::to_string(fault.status);
        EXPECT_TRUE(state == ended + "}" || state.rfind(ended + ",\"error\":", 0) == 0) << state;
        EXPECT_TRUE(page.Capture().Contains(fault.onScreen)) << page.Capture();
        const std::string notice = page.Eval("document.getElementById('fatal').textContent");
        if (*fault.onPage == '\0') {
            EXPECT_EQ(notice, "");
        } else {
            EXPECT_NE(notice.find(fault.onPage), std::string::npos) << notice;
            EXPECT_EQ(page.Eval("document.getElementById('fatal').hidden"), "false");
        }
        EXPECT_EQ(page.Eval("document.title"), "(Inactive sqx)");
        EXPECT_EQ(page.Eval("document.activeElement.id"), "play-again");
        for (const std::string& problem : page.Problems()) ADD_FAILURE() << problem;
    }
}

}  // namespace
}  // namespace webtest

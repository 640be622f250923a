// The game's page in headless Chromium, for the browser tests: browser.mjs
// (puppeteer-core) serves the site on a free loopback port, opens it and
// carries out the commands sent here, one a line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "Surface.h"
#include "TmuxTerminal.h"

namespace webtest {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// A screen the page showed and when (page clock, ms since navigation).
struct TimedScreen {
    double Ms = 0;
    e2e::Screen Shown;
};

// What is missing for the browser tests to run here ("" if nothing).
std::string MissingForBrowserTests();

class BrowserPage {
public:
    // The game's site, or another one (the fault program's).
    explicit BrowserPage(std::string site = SQX_WEB_SITE);
    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;
    ~BrowserPage();

    // Loads the page afresh, or `path` under it; the game starts with it.
    void Open(std::string_view path = "");
    // The terminal's 25 rows.
    e2e::Screen Capture();
    // The screens shown since the game started, in order.
    std::vector<TimedScreen> Screens();
    // String(value) of a JavaScript expression in the page.
    std::string Eval(std::string_view expression);
    // window.sqx.state() as JSON, e.g. {"state":"ended","status":0}.
    std::string State() { return Eval("JSON.stringify(window.sqx.state())"); }
    // Types text key by key, as real key presses.
    void Type(std::string_view text);
    // Presses one key by name: "Escape", "Enter", "Space", "Control+c".
    void Press(std::string_view key);
    // Clicks the element `selector` finds, as the mouse does.
    void Click(std::string_view selector);
    // Console errors and warnings, page errors, failed requests so far.
    std::vector<std::string> Problems();
    // Resizes the page's window area.
    void Resize(int width, int height);
    void Screenshot(const std::string& path);
    // What the page downloads from now on is saved in the folder `folder`.
    void DownloadTo(const std::string& folder);

private:
    std::vector<std::string> Command(std::string_view line, Millis timeout = 30s);
    std::string ReadLine(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int toBridge_ = -1;
    int fromBridge_ = -1;
    std::string buffered_;
};

// The page as a surface to play on.
class PageSurface final : public support::Surface {
public:
    explicit PageSurface(BrowserPage& page) : page_(page) {}
    support::Rows Capture() override { return page_.Capture().Rows(); }
    int Width() const override { return 80; }
    void Type(std::string_view keys) override { page_.Type(keys); }
    void Press(std::string_view keyName) override { page_.Press(keyName); }
    void Pause(Millis time) override;

private:
    BrowserPage& page_;
};

}  // namespace webtest

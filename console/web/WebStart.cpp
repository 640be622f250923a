// The program's start in the browser page, and what the page calls when it
// ended without running the exit handlers.
#include <emscripten.h>

#include "ProgramEnd.h"
#include "ProgramRun.h"
#include "RunInBrowser.h"
#include "WebConsole.h"

namespace sqx {

// For the page, after an exit() from a suspended wait, an abort or an
// uncaught exception, which run no exit handler.
extern "C" EMSCRIPTEN_KEEPALIVE void sqx_present_last() { RunEndSteps(EndCause::Exit); }

int RunInBrowser(const char* title, int (*body)()) {
    ProgramRun run(nullptr);
    WebConsole console(title);
    return run.Play(console, body);
}

}  // namespace sqx

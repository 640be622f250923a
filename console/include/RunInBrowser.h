// Runs the program in a browser page: the page's xterm.js terminal shows the
// frames and types the keys (built with emscripten only).
#pragma once

namespace sqx {

// Runs body on the page's terminal, titled `title`, and returns its status. The program may
// also end through exit() or Ctrl+C (status 255); every way out shows the
// last screen first. The page's side is Module.sqxPage, declared in
// web/contract.d.ts (SqxPage: write, wait, takeInput) and built by web/run.js.
int RunInBrowser(const char* title, int (*body)());

}  // namespace sqx

// Runs the program in a browser page: the page's xterm.js terminal shows the
// frames and types the keys (built with emscripten only).
#pragma once

namespace sqx {

// Runs body on the page's terminal, titled `title`, and returns its status. The program may
// also end through exit() or Ctrl+C (status 255); every way out shows the
// last screen first. The page's side is Module.sqxPage (web/page.js):
//   write(bytes)      a frame, bytes for an xterm
//   wait(deadlineMs)  a promise, settled by the next input or at the deadline
//                     (page clock, performance.now(); negative: no deadline)
//   takeInput()       the bytes typed since the last call, UTF-8
int RunInBrowser(const char* title, int (*body)());

}  // namespace sqx

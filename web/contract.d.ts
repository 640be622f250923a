// What the page and the game (console/web/WebConsole.cpp, console/web/WebStart.cpp)
// give each other, declared once: the page's modules are checked against it
// (tsc, the test web.page.types).

// The page's side, Module.sqxPage: what the game's EM_JS functions call.
export interface SqxPage {
  // A frame: bytes for an xterm, to be written as they are.
  write(bytes: Uint8Array): void;
  // Settles at the next input, or at deadlineMs on the page's clock
  // (performance.now()); a negative deadline is none.
  wait(deadlineMs: number): Promise<void>;
  // Up to `capacity` of the bytes typed since the last call (UTF-8), taken
  // off the queue; the game calls again while it gets a full buffer.
  takeInput(capacity: number): Uint8Array;
  // The screen's new words (console/Announcer.h), one announcement each, in
  // order: after a frame, and for the read-back keys.
  say(words: string[]): void;
  // Whether the screen reader switch is on: only then are "?" (the last
  // words again) and "r" (a room row by row) kept from the game.
  reading(): boolean;
  // The game's recording so far, an asciicast (version 2) as UTF-8: when
  // the page asks for it (SqxInstance._sqx_send_recording), and whole at the
  // game's end.
  recorded(cast: Uint8Array<ArrayBuffer>): void;
}

// What the page gives createSqx.
export interface SqxSettings {
  sqxPage: SqxPage;
  print(text: string): void;
  printErr(text: string): void;
  // Where the WebAssembly is fetched apart (not in sqx.html): the page's
  // compiled module, instantiated for this run.
  instantiateWasm?(
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
  ): object;
}

// The game's side: an instance of sqx.js.
export interface SqxInstance {
  // main, run asynchronously (Asyncify): its exit status, or a rejection
  // with an ExitStatus after exit(), or an error after an abort.
  ccall(name: "main", returns: "number", args: [], values: [],
        options: { async: true }): Promise<number>;
  // What is left of the end (the last screen, the inactive title), after an
  // exit(), abort or exception that ran no exit handler; runs once.
  _sqx_present_last(): void;
  // Hands the recording so far to SqxPage.recorded before it returns;
  // nothing once the game has gone.
  _sqx_send_recording(): void;
}

// The page's state, for tests.
export type PageState =
  | { state: "loading" }
  | { state: "running" }
  | { state: "ended"; status: number; error?: string };

export interface Shown {
  ms: number;
  rows: string[];
}

// window.sqx: what the tests read of the page.
export interface TestHooks {
  screenText(): string[];
  state(): PageState;
  screens(): Shown[];
  // The screen reader line's last announcement ("" while the switch is
  // off), and this game's from the one numbered `from` (0 the first) on, of
  // the last 1000 kept.
  announcement(): string;
  announcements(from?: number): string[];
  typed(): number[];
}

declare global {
  // xterm.js and sqx.js, loaded as classic scripts before the modules.
  const Terminal: typeof import("@xterm/xterm").Terminal;
  function createSqx(settings: SqxSettings): Promise<SqxInstance>;
  interface Window {
    sqx: TestHooks;
  }
}

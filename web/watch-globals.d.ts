// What watch.js finds and leaves in the page: the player's bundle, loaded
// before it, as the global it defines; and the view's hooks for the tests.
declare const AsciinemaPlayer: typeof import("asciinema-player");

interface WatchState {
  state: "empty" | "loading" | "ready" | "failed";
  name?: string;
  chapters?: string[];
  error?: string;
}

interface Window {
  sqxWatch: {
    state(): WatchState;
    screenText(): string[];
    playing(): boolean;
    time(): number;
  };
}

/*
 * Opens the recorder for a terminal run and ties its end to two end steps. The first adds the last
 * frame and finishes the recording, keeping an error's text; the second prints that text once the
 * terminal is restored.
 */
#include "RecordingStart.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "ConsoleError.h"
#include "Printable.h"
#include "ScreenModel.h"

namespace sqx {

namespace {

std::unique_ptr<Recorder> OpenRecorder(const char* path, ExistingFile existing,
                                       const TerminalCaps& caps, const char* title) {
    CastHeader header;
    header.Width = GridColumns;
    header.Height = ViewRows;
    header.Timestamp = static_cast<std::int64_t>(std::time(nullptr));
    header.Title = title;
    if (const char* term = std::getenv("TERM")) header.Term = term;
    // Ends with the caret shown, as the game leaves the terminal.
    return Recorder::Open(path, header, caps.CaretOn, existing);
}

}  // namespace

// The steps are the last members: none is registered if opening throws, and both are unregistered
// before the members they use are destroyed.
Recording::Recording(const char* path, ExistingFile existing, const TerminalCaps& caps,
                     const char* title, const char* messagePrefix)
    : recorder_(OpenRecorder(path, existing, caps, title)),
      path_(path),
      messagePrefix_(messagePrefix),
      finish_(
          EndStage::FinishRecording,
          [this](EndCause cause) {
              // The last-frame callback may allocate, so a signal handler skips it; report_ is not
              // signal-safe and does not run then either.
              if (cause == EndCause::Signal) {
                  recorder_->FinishOnSignal();
              } else {
                  Finish();
              }
          },
          EndStep::SignalSafety::Yes),
      report_(EndStage::Report, [this](EndCause) { Report(); }) {}

void Recording::Finish() {
    try {
        if (lastFrame_) lastFrame_();
    } catch (const std::bad_alloc&) {
        // Out of memory still: the recording ends a frame short, but ends.
    }
    try {
        recorder_->Finish();
    } catch (const ConsoleError& error) {
        error_ = error.what();
    }
}

void Recording::Report() const {
    if (error_.empty()) return;
    // The path may hold control bytes: a newline in it is printed as \n.
    std::fprintf(stderr, "%s: recording to %s stopped: %s\n", messagePrefix_.c_str(),
                 Printable(path_).c_str(), error_.c_str());
}

}  // namespace sqx

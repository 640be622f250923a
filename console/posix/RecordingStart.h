// The recording of a run in the terminal (sqx --record FILE), from its start
// to its end: the file is opened once the terminal is set up (a file, a
// symbolic link or a device in the way is refused before, CheckNotInTheWay),
// and the recording is finished at the end of the program whichever way it
// comes (a return, exit() on Ctrl+C or a terminal gone, std::terminate, a
// failed container check, a fatal signal), before the terminal is restored;
// a write that failed, or a file deleted meanwhile, is reported below the
// last screen. On a fatal signal the last frame is the one the terminal was
// last sent.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ProgramEnd.h"
#include "Recorder.h"
#include "TerminalCaps.h"

namespace sqx {

class Recording {
public:
    // Opens `path`; throws ConsoleError, saying why, when it cannot.
    Recording(const char* path, ExistingFile existing, const TerminalCaps& caps, const char* title,
              const char* messagePrefix);
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    Recorder& Frames() { return *recorder_; }
    // What adds the last frame before the recording is finished.
    void EndWith(std::function<void()> lastFrame) { lastFrame_ = std::move(lastFrame); }

private:
    void Finish();
    void Report() const;

    std::unique_ptr<Recorder> recorder_;
    std::string path_;
    std::string messagePrefix_;
    std::function<void()> lastFrame_;
    std::string error_;
    EndStep finish_;
    EndStep report_;
};

}  // namespace sqx

// Recording a session as an asciicast file (CastFormat.h).
//
// The frame path only queues a copy of the frame under a short lock; a writer
// thread of the recorder's own turns the frames into lines and writes them a
// batch at a time, so a slow file never holds up a frame. A write that fails
// stops the recording, and Finish() reports it; a regular file is then cut back
// to its last whole line, so what was recorded still plays. Nothing waits on
// the file without end: not the open, not the memory, not the finish.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "CastFormat.h"
#include "ConsoleError.h"

namespace sqx {

// What Open does with a file that is already there.
enum class ExistingFile {
    // Refuses a regular file or a symbolic link, which a recording would
    // cost, and a device (a terminal, a disk), which it would write over; a
    // FIFO is written as it is.
    Refuse,
    // Empties the file, following a symbolic link; writes to a device.
    Replace,
};

class CastWriter;

// Open's refusal of a file, a symbolic link or a device that is there
// already, which ExistingFile::Replace would write; the caller says how to
// ask for that.
class FileInTheWay : public ConsoleError {
public:
    enum class Kind { File, SymbolicLink, Device };
    explicit FileInTheWay(Kind kind);
    Kind What() const { return kind_; }

private:
    Kind kind_;
};

// Throws what Open would refuse `path` with, as far as a look at it tells
// without opening it: a file, a symbolic link or a device (FileInTheWay), a
// folder. Open does not rely on it: it checks what it opened.
void CheckNotInTheWay(const std::string& path);

class Recorder {
    struct Token {};

public:
    // How long Finish waits for the file to take the last frames.
    static constexpr std::chrono::seconds DrainTime{2};
    // The same at the end on a fatal signal, which the terminal's restore
    // follows.
    static constexpr std::chrono::seconds SignalDrainTime{1};
    // The most frame bytes that wait in memory for a file that is behind;
    // past it the recording stops.
    static constexpr std::size_t MaxQueuedBytes = std::size_t{4} << 20;

    // Opens `path` for writing without waiting (a FIFO that nobody reads is
    // refused at once) and starts the writer, which writes the header first.
    // Throws ConsoleError, saying why in a line's end, when it cannot.
    static std::unique_ptr<Recorder> Open(const std::string& path, const CastHeader& header,
                                          std::string ending,
                                          ExistingFile existing = ExistingFile::Refuse);

    // Takes `fd`, opened on `path`; throws ConsoleError when it cannot be
    // looked at.
    Recorder(Token, int fd, std::string path, std::string header, std::string ending);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // The frame path: queues `bytes`, shown `at` after the start. Never waits
    // for the file; does nothing once the recording has stopped. Stops the
    // recording when more than MaxQueuedBytes would wait.
    void Record(std::chrono::nanoseconds at, std::string_view bytes);
    // Queues a marker, a chapter named `label`, `at` after the start; in
    // the file in the order of the calls with the frames.
    void Mark(std::chrono::nanoseconds at, std::string_view label);

    // Writes what is queued, then the ending (given to Open: what puts the
    // player's terminal back, at the time of the last frame), and closes the
    // file, within DrainTime: a file that takes longer is left to a writer
    // that stops at its current write. A regular file that holds no whole
    // line then (its first write failed) is removed, and one that was
    // deleted meanwhile is reported lost. Done once; later calls return the
    // same. Throws ConsoleError, saying why, when the recording stopped
    // early or is incomplete; later calls throw the same.
    void Finish();

    // Finish at the end on a fatal signal, in its handler: the writer writes
    // what is queued and the ending and closes the file, within
    // SignalDrainTime; true when it did. Signal-safe; the process is to end
    // after it.
    bool FinishOnSignal();

private:
    // Finish, returning why the recording is not whole, or "".
    std::string Stop();

    // Shared with the writer thread, which keeps it alive when abandoned.
    std::shared_ptr<CastWriter> writer_;
    std::string path_;
    struct stat identity_ {};  // the file opened, to remove only that one
    bool regular_ = false;     // a regular file: cut back, or removed
    std::thread thread_;
    bool finished_ = false;
    std::string result_;
};

}  // namespace sqx

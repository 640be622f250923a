// Recording a session as an asciicast file (CastFormat.h).
//
// The frame path only queues a copy of the frame under a short lock; a writer
// thread of the recorder's own turns the frames into lines and writes them a
// batch at a time, so a slow file never holds up a frame. A write that fails
// stops the recording, and Finish() reports it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CastFormat.h"

namespace sqx {

class Recorder {
    struct Token {};

public:
    // Opens `path` for writing (created, or emptied) and starts the writer,
    // which writes the header first. Throws ConsoleError (strerror's text)
    // when the file cannot be opened.
    static std::unique_ptr<Recorder> Open(const std::string& path, const CastHeader& header,
                                          std::string ending);

    Recorder(Token, int fd, std::string header, std::string ending);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // The frame path: queues `bytes`, shown `at` after the start. Never waits
    // for the file; does nothing once the recording has stopped.
    void Record(std::chrono::nanoseconds at, std::string_view bytes);

    // Writes what is queued, then the ending (given to Open: what puts the
    // player's terminal back, at the time of the last frame), and closes the
    // file. Done once. Throws ConsoleError, saying why (strerror's text),
    // when the recording stopped early; later calls throw the same.
    void Finish();

private:
    struct Event {
        std::chrono::microseconds At;
        std::string Bytes;
    };

    void Stop();
    void WriteLoop();
    bool WriteText(std::string_view text);

    int fd_;
    std::string pendingText_;  // the writer's: header, then each batch's lines
    std::string ending_;
    std::chrono::microseconds lastAt_{0};

    // How long the writer gathers frames after the first before writing.
    static constexpr std::chrono::milliseconds BatchTime{500};

    std::mutex mutex_;
    std::condition_variable framesQueued_;
    std::condition_variable finishingWake_;
    std::vector<Event> queue_;  // guarded by mutex_
    bool finishing_ = false;    // guarded by mutex_
    std::atomic<bool> stopped_{false};
    std::string error_;  // written by the writer; read once it is joined
    bool finished_ = false;
    std::thread writer_;
};

}  // namespace sqx

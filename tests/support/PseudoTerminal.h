// A pseudo-terminal that a test or the bench holds itself, and the one way
// to start a program on it. The holder reads everything the program writes
// from the master side and answers the console's cursor question there, as
// a terminal does.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support {

class PseudoTerminal {
public:
    // A terminal of `width` x `height` cells; both sides close on exec, the
    // master side never blocks.
    PseudoTerminal(int width, int height);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int Master() const { return master_; }
    int Slave() const { return slave_; }
    // The terminal window goes away: the master side is closed.
    void CloseMaster();
    // Only the program holds the slave side now, so the master reads end
    // (EIO) once the program and its children have closed it.
    void CloseSlave();
    termios Settings() const;
    // Sets the window's size, as a window that is resized: SIGWINCH goes
    // only to a program whose controlling terminal it is.
    void Resize(int width, int height) const;
    // Sends all of `bytes` as typed; false if the terminal took them not.
    bool Type(std::string_view bytes) const;

    // Whatever the program has written and is waiting to be read; "" when
    // nothing is.
    std::string ReadAvailable() const;
    // Answers, in order and at once as a terminal does, each question that
    // `output`, all the program has written so far, asked since the last
    // call: where the cursor is (ESC [ 6 n: the top left corner), the device
    // attributes (ESC [ c) and, where the terminal is to speak the kitty
    // keyboard protocol, its flags (ESC [ ? u). A question cut between two
    // reads is answered once it is whole.
    void AnswerQuestions(std::string_view output);
    // Whether the terminal answers the keyboard protocol's question.
    void SpeakKeyboardProtocol(bool speaks) { keyboardProtocol_ = speaks; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::size_t questionsScanned_ = 0;
    bool keyboardProtocol_ = false;
};

// What runs on the terminal, and how.
struct TerminalProgram {
    std::vector<std::string> argv;
    // Variables set for the program, on top of the environment.
    std::vector<std::pair<std::string, std::string>> env = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    // Variables of the environment left out, by how their names begin.
    std::vector<std::string> unsetPrefixes;
    // The terminal is the program's controlling terminal (closing the
    // master then hangs it up), or only its standard streams.
    bool controlling = true;
    // A descriptor given to the program as its descriptor 3, if set.
    int reportFd = -1;
};

struct StartedProgram {
    pid_t pid = -1;
    // Just before execve, by the program's own reading of the clock.
    std::chrono::steady_clock::time_point execAt;
};

// Starts the program in a session of its own with the terminal as its
// standard streams, every signal at its default and none blocked. Throws
// std::runtime_error when it cannot be run.
StartedProgram StartOn(const PseudoTerminal& terminal, const TerminalProgram& program);

}  // namespace support

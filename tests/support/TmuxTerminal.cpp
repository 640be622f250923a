#include "TmuxTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Text.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
        std::size_t j = i + 1;
        for (; j < text.size() && j <= i + extra; ++j) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) support::AppendUtf8(out, cp);
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there without blocking; false once the pipe is closed.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else {
            return errno == EAGAIN || errno == EINTR;
        }
    }
}

// What /proc says a process is doing, for a failure message.
std::string ProcessState(pid_t pid) {
    std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    std::string line;
    std::string state = "gone";
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) {
            state = line.substr(6);
        }
    }
    std::ifstream wchan(proc + "/wchan");
    std::string waiting;
    std::getline(wchan, waiting);
    std::ifstream syscall(proc + "/syscall");
    std::string call;
    std::getline(syscall, call);
    return state + ", waiting in " + (waiting.empty() ? "?" : waiting) + " (syscall " +
           (call.empty() ? "?" : call) + ")";
}

}  // namespace

// ---------------------------------------------------------------- Screen

std::size_t Utf8Length(std::string_view text) { return DecodeUtf8(text).size(); }

Screen::Screen(std::vector<std::string> rows, int width) : rows_(std::move(rows)), width_(width) {
    for (auto& row : rows_) {
        row = support::TrimmedRight(row);
    }
}

const std::string& Screen::Row(int row) const {
    static const std::string none;
    return row >= 1 && row <= Height() ? rows_[static_cast<std::size_t>(row - 1)] : none;
}

std::string Screen::TextAt(int col, int row, int length) const {
    std::u32string cells = DecodeUtf8(Row(row));
    std::u32string out;
    for (int c = col; c < col + length; ++c) {
        auto index = static_cast<std::size_t>(c - 1);
        out.push_back(c >= 1 && index < cells.size() ? cells[index] : U' ');
    }
    return EncodeUtf8(out);
}

bool Screen::HasTextAt(int col, int row, std::string_view text) const {
    return TextAt(col, row, static_cast<int>(Utf8Length(text))) == text;
}

bool Screen::Contains(std::string_view text) const { return FindRow(text) != 0; }

int Screen::FindRow(std::string_view text) const {
    for (int row = 1; row <= Height(); ++row) {
        if (Row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return 0;
}

bool Screen::IsBlank() const {
    for (const auto& row : rows_) {
        if (!row.empty()) {
            return false;
        }
    }
    return true;
}

std::string Screen::Dump() const {
    std::ostringstream out;
    std::string ruler = "    +";
    for (int c = 1; c <= width_; ++c) {
        ruler += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : '-';
    }
    out << ruler << "+\n";
    for (int row = 1; row <= Height(); ++row) {
        const std::string& text = Row(row);
        std::size_t length = Utf8Length(text);
        out << (row < 10 ? "   " : "  ") << row << '|' << text;
        if (length < static_cast<std::size_t>(width_)) {
            out << std::string(static_cast<std::size_t>(width_) - length, ' ');
        }
        out << "|\n";
    }
    out << ruler << "+\n";
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const Screen& screen) {
    return out << '\n' << screen.Dump();
}

ScreenLayout::ScreenLayout(int width, int height)
    : width_(width),
      cells_(static_cast<std::size_t>(height),
             std::u32string(static_cast<std::size_t>(width), U' ')) {}

ScreenLayout& ScreenLayout::Put(int col, int row, std::string_view text) {
    std::u32string chars = DecodeUtf8(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        auto c = static_cast<std::size_t>(col - 1) + i;
        auto r = static_cast<std::size_t>(row - 1);
        if (r < cells_.size() && c < static_cast<std::size_t>(width_)) {
            cells_[r][c] = chars[i];
        }
    }
    return *this;
}

Screen ScreenLayout::Build() const {
    std::vector<std::string> rows;
    for (const auto& row : cells_) {
        rows.push_back(EncodeUtf8(row));
    }
    return Screen(std::move(rows), width_);
}

// ---------------------------------------------------------- TerminalModes

TerminalModes TerminalModes::Fresh(int height) {
    TerminalModes modes;
    modes.scrollBottom = height - 1;
    return modes;
}

std::ostream& operator<<(std::ostream& out, const TerminalModes& m) {
    return out << "{caret " << (m.caretVisible ? "visible" : "hidden") << ", alternate screen "
               << m.alternateScreen << ", insert " << m.insert << ", keypad " << m.keypad
               << ", application cursor keys " << m.applicationCursorKeys << ", mouse " << m.mouse
               << ", origin " << m.origin << ", auto-wrap " << m.autoWrap << ", scroll region "
               << m.scrollTop << ".." << m.scrollBottom << "}";
}

// ------------------------------------------------------------- processes

std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

ProcessResult RunProcess(const ProcessSetup& setup) {
    int outPipe[2] = {-1, -1};
    int errPipe[2];
    if ((setup.stdoutFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0) || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (setup.newSession) {
            setsid();
        }
        int in = setup.stdinFd >= 0 ? setup.stdinFd : open("/dev/null", O_RDONLY);
        int out = setup.stdoutFd >= 0 ? setup.stdoutFd : outPipe[1];
        dup2(in, 0);
        dup2(out, 1);
        dup2(errPipe[1], 2);
        for (int fd : {in, out}) {
            if (fd > 2) {
                close(fd);
            }
        }
        for (const auto& name : setup.unsetEnv) {
            unsetenv(name.c_str());
        }
        for (const auto& [name, value] : setup.env) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        for (const auto& arg : setup.argv) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    if (outPipe[1] >= 0) {
        close(outPipe[1]);
        SetNonBlocking(outPipe[0]);
    }
    close(errPipe[1]);
    SetNonBlocking(errPipe[0]);

    ProcessResult result;
    bool outOpen = outPipe[0] >= 0;
    bool errOpen = true;
    bool exited = false;
    int wstatus = 0;
    auto deadline = Clock::now() + setup.timeout;
    while (!exited || outOpen || errOpen) {
        if (!exited && waitpid(pid, &wstatus, WNOHANG) == pid) {
            exited = true;
            // Whatever is still in the pipes is read below; a daemon that
            // kept them open must not keep us here.
            if (outOpen) {
                Drain(outPipe[0], result.out);
            }
            Drain(errPipe[0], result.err);
            break;
        }
        if (Clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            exited = true;
            break;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (outOpen) {
            fds[count++] = {outPipe[0], POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = {errPipe[0], POLLIN, 0};
        }
        poll(fds, count, 10);
        if (outOpen) {
            outOpen = Drain(outPipe[0], result.out);
        }
        if (errOpen) {
            errOpen = Drain(errPipe[0], result.err);
        }
    }
    if (outPipe[0] >= 0) {
        close(outPipe[0]);
    }
    close(errPipe[0]);
    if (WIFEXITED(wstatus)) {
        result.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        result.status = 128 + WTERMSIG(wstatus);
    }
    return result;
}

// ----------------------------------------------------------- TmuxTerminal

namespace {

std::atomic<int> serverCounter{0};

// Three shells around the command. run.sh, the pane's first process, stands
// for the user's shell: it notes the stty modes before and after and prints a
// prompt when the command is done. It is the terminal's session leader, so
// closing the window hangs it up, and its end sends SIGHUP on to the
// command, as happens when a real terminal closes. status.sh outlives that
// to record the command's status. program.sh notes its own pid and exec's
// into the command.
std::string RunScript(const std::string& dir) {
    return "trap true INT TERM\n"
           "cd " +
           ShellQuote(dir) +
           "\n"
           "stty -g > stty-before\n"
           "sh status.sh\n"
           "stty -g > stty-after.tmp 2>/dev/null || exit 0\n"
           "mv stty-after.tmp stty-after\n"
           "printf '%s ' " +
           ShellQuote(TmuxTerminal::Prompt) +
           "\n"
           "exec sleep 3600\n";
}

std::string StatusScript() {
    // The shell's own notes ("Terminated") would spoil the screen under test,
    // so its standard error goes nowhere; program.sh takes the real one back.
    return "trap true HUP INT TERM\n"
           "exec 3>&2 2>/dev/null\n"
           "sh program.sh\n"
           "echo $? > status.tmp\n"
           // A hangup may still be on its way: mv is not to die of it.
           "trap '' HUP\n"
           "mv status.tmp status\n";
}

std::string ProgramScript(const std::string& command, const TerminalOptions& options) {
    // Through the foreground-job helper the command runs in a child of it,
    // whose pid the helper notes itself.
    bool asJob = !options.foregroundJobHelper.empty();
    std::string script =
        asJob ? "exec 2>&3 3>&-\n" : "exec 2>&3 3>&-\necho $$ > pid.tmp\nmv pid.tmp pid\n";
    for (const auto& [name, value] : options.env) {
        script += "export " + name + "=" + ShellQuote(value) + "\n";
    }
    if (asJob) {
        return script + "exec " + ShellQuote(options.foregroundJobHelper) + " pid sh -c " +
               ShellQuote("exec " + command) + "\n";
    }
    return script + "exec " + command + "\n";
}

}  // namespace

// A tmux client in control mode (tmux -C), attached for the terminal's life.
// The tests poll the screen every few milliseconds; a command over this
// client costs a small part of what starting a tmux client for it does (a
// fork of the test process and an exec), which on a busy machine took a
// quarter of a processor per waiting test. Control clients take no part in
// the window's size.
class TmuxControl {
public:
    explicit TmuxControl(const std::string& server) {
        // All the child needs is made before the fork: between fork and exec
        // the child of a threaded process must not allocate.
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view name(*entry);
            if (!name.starts_with("TMUX=") && !name.starts_with("TMUX_PANE=") &&
                !name.starts_with("LC_ALL=")) {
                env.emplace_back(name);
            }
        }
        env.emplace_back("LC_ALL=C.UTF-8");
        // Attached with no-output: the pane's output is not sent to this client.
        std::vector<std::string> args{"tmux", "-L",        server, "-C", "attach-session",
                                      "-f",   "no-output", "-t",   "e2e"};
        std::vector<char*> envp(env.size() + 1, nullptr);
        std::vector<char*> argv(args.size() + 1, nullptr);
        std::transform(env.begin(), env.end(), envp.begin(), [](auto& e) { return e.data(); });
        std::transform(args.begin(), args.end(), argv.begin(), [](auto& a) { return a.data(); });

        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pair[1], 0);
            dup2(pair[1], 1);
            int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
            dup2(null, 2);
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(pair[1]);
        if (pid_ < 0) {
            close(pair[0]);
            return;
        }
        fd_ = pair[0];
        // A command that arrives before the client has attached fails ("no
        // current client"), so the attach's own block is waited for first.
        // (Setting no-output with refresh-client instead at times held up
        // every later reply of the client for good.)
        std::lock_guard lock(mutex_);
        if (!Attached(Clock::now() + 5s)) {
            Stop();
        }
    }
    ~TmuxControl() {
        std::lock_guard lock(mutex_);
        Stop();
    }
    TmuxControl(const TmuxControl&) = delete;
    TmuxControl& operator=(const TmuxControl&) = delete;

    // The output of one command line; nothing if the command failed or the
    // client is gone (the session ended, the server was killed).
    std::optional<std::string> Run(const std::string& command) {
        std::lock_guard lock(mutex_);
        return RunLocked(command, Clock::now() + 10s);
    }

private:
    // The attach-session block (flags 0: not a command of this client's)
    // ended well.
    bool Attached(Clock::time_point deadline) {
        std::string line;
        while (ReadLine(line, deadline)) {
            if (line.starts_with("%end ") && line.ends_with(" 0")) return true;
            if (line.starts_with("%error ") || line.starts_with("%exit")) return false;
        }
        return false;
    }

    std::optional<std::string> RunLocked(const std::string& command, Clock::time_point deadline) {
        if (fd_ < 0) {
            return std::nullopt;
        }
        if (!SendAll(command + "\n")) {
            Stop();
            return std::nullopt;
        }
        // The reply is the next block of the client's own commands (%begin
        // TIME NUMBER 1 ... %end or %error with the same fields);
        // notifications come between.
        std::string line;
        std::string tag;
        std::string body;
        for (;;) {
            if (!ReadLine(line, deadline)) {
                Stop();
                return std::nullopt;
            }
            if (tag.empty()) {
                if (line.starts_with("%begin ") && line.ends_with(" 1")) {
                    tag = line.substr(7);
                } else if (line.starts_with("%exit")) {
                    Stop();
                    return std::nullopt;
                }
                continue;
            }
            if (line == "%end " + tag) {
                return body;
            }
            if (line == "%error " + tag) {
                return std::nullopt;
            }
            body += line;
            body += '\n';
        }
    }

    bool SendAll(const std::string& text) const {
        std::size_t sent = 0;
        while (sent < text.size()) {
            ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool ReadLine(std::string& line, Clock::time_point deadline) {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
            if (left <= 0) {
                return false;
            }
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
                return false;
            }
            char chunk[4096];
            ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                return false;
            }
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }

    // Closing the client's input detaches it; one that does not then end
    // within a second is killed.
    void Stop() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (pid_ <= 0) {
            return;
        }
        auto deadline = Clock::now() + 1s;
        while (waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::mutex mutex_;
};

TmuxTerminal::TmuxTerminal(const std::string& command, const TerminalOptions& options) {
    server_ = "sqx-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serverCounter++);
    folder_ = std::make_unique<support::TempFolder>("sqx-e2e");
    dir_ = folder_->Path().string();
    WriteFile(dir_ + "/tmux.conf",
              "set -g status off\nset -g default-terminal " + ShellQuote(options.term) + "\n");
    WriteFile(dir_ + "/run.sh", RunScript(dir_));
    WriteFile(dir_ + "/status.sh", StatusScript());
    WriteFile(dir_ + "/program.sh", ProgramScript(command, options));

    try {
        // The window size is set before the command starts; "window-size
        // manual" keeps it so (in the configuration file it crashes tmux 3.3a).
        Tmux({"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", "e2e", "-x",
              std::to_string(options.width), "-y", std::to_string(options.height),
              "sh " + ShellQuote(dir_ + "/run.sh"), ";", "set", "-g", "window-size", "manual"});
        socketPath_ = Display("#{socket_path}");
        control_ = std::make_unique<TmuxControl>(server_);
    } catch (...) {
        ShutDown();
        throw;
    }
    auto [width, height] = Size();
    if (width != options.width || height != options.height) {
        ADD_FAILURE() << "tmux made a window of " << width << " x " << height << ", not "
                      << options.width << " x " << options.height;
    }
}

TmuxTerminal::~TmuxTerminal() {
    try {
        ShutDown();
    } catch (...) {
        // Nothing more can be done for a server that cannot be reached.
    }
}

void TmuxTerminal::ShutDown() {
    control_.reset();
    std::error_code ignored;
    bool finished = std::filesystem::exists(dir_ + "/status", ignored);
    pid_t pid = finished ? -1 : ProgramPid(0ms);
    Tmux({"kill-server"}, false);
    if (!socketPath_.empty()) {
        std::filesystem::remove(socketPath_, ignored);
    }
    // Killing the server hangs up the command; one that does not end on
    // that is not left running.
    if (pid > 0) {
        auto deadline = Clock::now() + 3s;
        while (!std::filesystem::exists(dir_ + "/status", ignored) && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (!std::filesystem::exists(dir_ + "/status", ignored)) {
            kill(pid, SIGKILL);
            std::this_thread::sleep_for(100ms);
        }
    }
    std::filesystem::remove_all(dir_, ignored);
}

std::string TmuxTerminal::Tmux(const std::vector<std::string>& args, bool mustSucceed) const {
    ProcessSetup setup;
    setup.argv = {"tmux", "-L", server_};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.env = {{"LC_ALL", "C.UTF-8"}};
    setup.unsetEnv = {"TMUX", "TMUX_PANE"};
    setup.timeout = 10s;
    ProcessResult result = RunProcess(setup);
    if (mustSucceed && (result.status != 0 || result.timedOut)) {
        std::string line;
        for (const auto& arg : setup.argv) {
            line += " " + arg;
        }
        throw std::runtime_error("tmux failed (status " + std::to_string(result.status) +
                                 "):" + line + "\n" + result.err);
    }
    return result.out;
}

std::string TmuxTerminal::Query(const std::vector<std::string>& args) const {
    if (control_ != nullptr) {
        // Each argument single-quoted, as tmux's command parser reads it;
        // one that holds a quote or a line end goes the other way.
        std::string line = args.front();
        bool quotable = true;
        for (std::size_t i = 1; i < args.size(); ++i) {
            quotable = quotable && args[i].find_first_of("'\r\n") == std::string::npos;
            line += " '" + args[i] + "'";
        }
        if (quotable) {
            if (std::optional<std::string> out = control_->Run(line)) {
                return *out;
            }
        }
    }
    return Tmux(args);
}

std::string TmuxTerminal::Display(const std::string& format) const {
    std::string out = Query({"display-message", "-p", "-t", "e2e", format});
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

void TmuxTerminal::Type(std::string_view text) const {
    Tmux({"send-keys", "-t", "e2e", "-l", "--", std::string(text)});
}

void TmuxTerminal::Press(std::string_view keyName) const {
    Tmux({"send-keys", "-t", "e2e", std::string(keyName)});
}

void TmuxTerminal::Paste(std::string_view text) const {
    Tmux({"set-buffer", "-b", "e2e-paste", "--", std::string(text)});
    Tmux({"paste-buffer", "-p", "-d", "-b", "e2e-paste", "-t", "e2e"});
}

void TmuxSurface::Pause(Millis time) { std::this_thread::sleep_for(time); }

Screen TmuxTerminal::Capture() const {
    auto [width, height] = Size();
    std::vector<std::string> rows = SplitLines(Query({"capture-pane", "-p", "-t", "e2e"}));
    rows.resize(static_cast<std::size_t>(height));
    return Screen(std::move(rows), width);
}

Screen TmuxTerminal::CaptureWithHistory() const {
    auto [width, height] = Size();
    std::vector<std::string> rows =
        SplitLines(Query({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", "e2e"}));
    rows.resize(std::max(rows.size(), static_cast<std::size_t>(height)));
    return Screen(std::move(rows), width);
}

std::string TmuxTerminal::CaptureWithAttributes() const {
    return Tmux({"capture-pane", "-p", "-e", "-t", "e2e"});
}

Caret TmuxTerminal::GetCaret() const {
    std::istringstream in(Display("#{cursor_x} #{cursor_y} #{cursor_flag}"));
    Caret caret;
    int visible = 0;
    in >> caret.col >> caret.row >> visible;
    caret.col += 1;
    caret.row += 1;
    caret.visible = visible != 0;
    return caret;
}

TerminalModes TmuxTerminal::Modes() const {
    std::istringstream in(
        Display("#{cursor_flag} #{alternate_on} #{insert_flag} #{keypad_flag} "
                "#{keypad_cursor_flag} #{mouse_any_flag} #{origin_flag} #{wrap_flag} "
                "#{scroll_region_upper} #{scroll_region_lower}"));
    int caret, alternate, insert, keypad, cursorKeys, mouse, origin, wrap;
    TerminalModes modes;
    in >> caret >> alternate >> insert >> keypad >> cursorKeys >> mouse >> origin >> wrap >>
        modes.scrollTop >> modes.scrollBottom;
    modes.caretVisible = caret != 0;
    modes.alternateScreen = alternate != 0;
    modes.insert = insert != 0;
    modes.keypad = keypad != 0;
    modes.applicationCursorKeys = cursorKeys != 0;
    modes.mouse = mouse != 0;
    modes.origin = origin != 0;
    modes.autoWrap = wrap != 0;
    return modes;
}

std::pair<int, int> TmuxTerminal::Size() const {
    std::istringstream in(Display("#{pane_width} #{pane_height}"));
    int width = 0;
    int height = 0;
    in >> width >> height;
    return {width, height};
}

void TmuxTerminal::Resize(int width, int height) {
    Tmux({"resize-window", "-t", "e2e", "-x", std::to_string(width), "-y", std::to_string(height)});
}

testing::AssertionResult TmuxTerminal::WaitFor(std::string_view what,
                                               const std::function<bool(const Screen&)>& ready,
                                               Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        Screen screen = Capture();
        if (ready(screen)) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what
                                               << "; the screen was:" << screen;
        }
        std::this_thread::sleep_for(20ms);
    }
}

testing::AssertionResult TmuxTerminal::WaitForText(std::string_view text, Millis timeout) const {
    return WaitFor(
        "\"" + std::string(text) + "\"",
        [&](const Screen& screen) { return screen.Contains(text); }, timeout);
}

pid_t TmuxTerminal::ProgramPid(Millis timeout) const {
    if (programPid_ > 0) {
        return programPid_;
    }
    auto deadline = Clock::now() + timeout;
    for (;;) {
        std::string text = ReadFile("pid");
        if (!text.empty()) {
            programPid_ = static_cast<pid_t>(std::stol(text));
            return programPid_;
        }
        if (Clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

void TmuxTerminal::Signal(int signo) const {
    pid_t pid = ProgramPid();
    if (pid <= 0) {
        throw std::runtime_error("the program never started");
    }
    kill(pid, signo);
}

char TmuxTerminal::ProgramState() const {
    pid_t pid = ProgramPid(0ms);
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) S ...": the name may hold blanks and parentheses.
    std::size_t end = stat.rfind(')');
    if (pid <= 0 || end == std::string::npos || end + 2 >= stat.size()) {
        return '?';
    }
    return stat[end + 2];
}

testing::AssertionResult TmuxTerminal::WaitForProgramState(char state, Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        char now = ProgramState();
        if (now == state) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure()
                   << "waited " << timeout.count() << " ms for the program to be in state '"
                   << state << "'; it is in '" << now << "': " << ProcessState(ProgramPid(0ms));
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string TmuxTerminal::PaneTty() const { return Display("#{pane_tty}"); }

testing::AssertionResult TmuxTerminal::WaitForInputRead(Millis timeout) const {
    const std::string tty = PaneTty();
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return testing::AssertionFailure() << "cannot open " << tty << ": " << std::strerror(errno);
    }
    auto deadline = Clock::now() + timeout;
    int unread = 0;
    while (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    close(fd);
    if (unread > 0) {
        return testing::AssertionFailure()
               << unread << " bytes typed were still unread after " << timeout.count() << " ms";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TmuxTerminal::WaitForLocalModesOff(tcflag_t off, Millis timeout) const {
    const std::string tty = PaneTty();
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return testing::AssertionFailure() << "cannot open " << tty << ": " << std::strerror(errno);
    }
    const auto deadline = Clock::now() + timeout;
    termios modes{};
    bool read = false;
    while ((read = tcgetattr(fd, &modes) == 0) && (modes.c_lflag & off) != 0 &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    close(fd);
    if (!read) {
        return testing::AssertionFailure() << "cannot read the modes of " << tty;
    }
    if ((modes.c_lflag & off) != 0) {
        return testing::AssertionFailure()
               << "local modes 0" << std::oct << (modes.c_lflag & off) << " still on after "
               << std::dec << timeout.count() << " ms";
    }
    return testing::AssertionSuccess();
}

std::string TmuxTerminal::SttyNow() const {
    ProcessSetup setup;
    setup.argv = {"stty", "-F", PaneTty(), "-g"};
    ProcessResult result = RunProcess(setup);
    if (result.status != 0) {
        throw std::runtime_error("stty -F " + PaneTty() + " failed: " + result.err);
    }
    return support::TrimmedRight(result.out.substr(0, result.out.find('\n')));
}

void TmuxTerminal::CloseWindow() {
    Tmux({"kill-pane", "-t", "e2e"}, false);
    closed_ = true;
}

testing::AssertionResult TmuxTerminal::WaitForExit(Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    std::error_code ignored;
    for (;;) {
        // Once the window is closed no prompt follows: the status is all.
        bool done = std::filesystem::exists(dir_ + "/status", ignored) &&
                    (closed_ || std::filesystem::exists(dir_ + "/stty-after", ignored));
        if (done) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            auto failure = testing::AssertionFailure()
                           << "the program did not end within " << timeout.count() << " ms";
            if (pid_t pid = ProgramPid(0ms); pid > 0) {
                failure << "; process " << pid << " is " << ProcessState(pid);
            }
            if (!closed_) {
                failure << "; the screen was:" << Capture();
            }
            return failure;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::optional<int> TmuxTerminal::ExitStatus() const {
    std::string text = ReadFile("status");
    if (text.empty()) {
        return std::nullopt;
    }
    return std::stoi(text);
}

std::string TmuxTerminal::SttyBefore() const {
    return support::TrimmedRight(ReadFile("stty-before"));
}

std::string TmuxTerminal::SttyAfter() const {
    return support::TrimmedRight(ReadFile("stty-after"));
}

std::string TmuxTerminal::ReadFile(const std::string& name) const {
    std::string text = support::ReadFile(dir_ + "/" + name);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace e2e

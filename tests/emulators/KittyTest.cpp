// sqx in kitty, a terminal emulator that speaks the kitty keyboard protocol:
// kitty runs on a virtual X display of the test's own (Xvfb), keys are typed
// into its window with xdotool as a keyboard would, and the screen is read
// back through kitty's remote control (kitty @ get-text). kitty keeps every
// byte the program sent (--dump-bytes), so the test can see that the
// protocol's flags were pushed and popped.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GamePlay.h"
#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* EndLine = "sqx ended with status ";

// A child process, ended (by its id) with its owner.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          int keepFd = -1) {
        pid_ = fork();
        if (pid_ != 0) return;
        setsid();
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) close(fd);
        }
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        if (kill(pid_, 0) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A folder of the test's own, removed at its end.
struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sqx-kitty-" + std::to_string(getpid()));
    Folder() {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// A virtual X display: Xvfb picks a free number and writes it when ready.
std::unique_ptr<Child> StartDisplay(std::string& display) {
    int ready[2];
    if (pipe(ready) != 0) return nullptr;
    auto server = std::make_unique<Child>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        std::vector<std::string>{}, ready[1]);
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) return nullptr;
    display = ":" + number;
    return server;
}

class Kitty {
public:
    // `after`: a shell step run in the window once sqx has ended, with the
    // test's folder in SQX_TEST_DIR.
    explicit Kitty(const std::string& after = "") {
        display_ = std::make_unique<std::string>();
        server_ = StartDisplay(*display_);
        if (!server_) return;
        socket_ = "unix:" + (folder_.path / "kitty.socket").string();
        // sqx starts once kitty is up: a kitty still starting can take
        // longer than the game waits for the answer to its start-up
        // question on a busy machine, and the game then rightly plays
        // without the keyboard protocol.
        const std::string go = (folder_.path / "go").string();
        const std::string inside = "while [ ! -e " + ShellQuote(go) + " ]; do sleep 0.1; done; " +
                                   "sh -c 'echo $$ > \"$0\"; exec \"$1\"' " +
                                   ShellQuote(PidPath()) + " " + ShellQuote(SqxProgram()) +
                                   "; echo \"" + EndLine + "$?\"; " +
                                   (after.empty() ? "" : after + "; ") + "exec sleep 600";
        kitty_ = std::make_unique<Child>(
            std::vector<std::string>{"kitty",
                                     "--config",
                                     "NONE",
                                     "-o",
                                     "allow_remote_control=yes",
                                     "-o",
                                     "initial_window_width=80c",
                                     "-o",
                                     "initial_window_height=25c",
                                     "-o",
                                     "remember_window_size=no",
                                     "-o",
                                     "linux_display_server=x11",
                                     "--listen-on",
                                     socket_,
                                     "--dump-bytes",
                                     BytesPath(),
                                     "sh",
                                     "-c",
                                     inside},
            std::vector<std::string>{"DISPLAY=" + *display_, "SQX_TEST_DIR=" + FolderPath(),
                                     "LIBGL_ALWAYS_SOFTWARE=1", "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
        const auto end = Clock::now() + ToMenu;
        while (!Answers() && Clock::now() < end) std::this_thread::sleep_for(100ms);
        std::ofstream started(go);
    }

    bool Started() const { return kitty_ != nullptr; }
    std::string BytesPath() const { return (folder_.path / "bytes").string(); }
    std::string PidPath() const { return (folder_.path / "pid").string(); }
    std::string FolderPath() const { return folder_.path.string(); }

    // Whether kitty answers its remote control: its window is up.
    bool Answers() const {
        ProcessSetup setup;
        setup.argv = {"kitty", "@", "--to", socket_, "ls"};
        return RunProcess(setup).status == 0;
    }

    // The screen as kitty shows it, 80 x 25.
    Screen Capture() const {
        ProcessSetup setup;
        setup.argv = {"kitty", "@", "--to", socket_, "get-text"};
        std::vector<std::string> rows;
        std::istringstream lines(RunProcess(setup).out);
        for (std::string line; std::getline(lines, line) && rows.size() < 25;) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            rows.push_back(line);
        }
        rows.resize(25);
        return Screen(std::move(rows), 80);
    }

    testing::AssertionResult WaitFor(const std::string& what, const ScreenCheck& check,
                                     Millis timeout) const {
        const auto end = Clock::now() + timeout;
        Screen screen = Capture();
        while (!check(screen)) {
            if (Clock::now() > end) {
                return testing::AssertionFailure() << "no " << what << "; kitty shows:" << screen;
            }
            std::this_thread::sleep_for(50ms);
            screen = Capture();
        }
        return testing::AssertionSuccess();
    }

    // A key pressed on the X keyboard, into kitty's window (an X key name).
    void Press(const std::string& key) {
        if (window_.empty()) {
            const std::string found =
                Xdotool({"search", "--sync", "--pid", std::to_string(kitty_->Pid())});
            window_ = found.substr(0, found.find('\n'));
        }
        Xdotool({"windowfocus", "--sync", window_, "key", key});
    }

private:
    std::string Xdotool(std::vector<std::string> args) const {
        ProcessSetup setup;
        setup.argv = {"xdotool"};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.env = {{"DISPLAY", *display_}};
        return RunProcess(setup).out;
    }

    Folder folder_;
    std::unique_ptr<std::string> display_;
    std::unique_ptr<Child> server_;
    std::string socket_;
    std::unique_ptr<Child> kitty_;
    std::string window_;  // kitty's X window
};

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int Count(const std::string& text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Waits until `done` holds, checking every 50 ms.
bool WaitUntil(const std::function<bool()>& done, Millis timeout) {
    for (const auto end = Clock::now() + timeout; !done();) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

char ProcessState(pid_t pid) {
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

// Menu, a new game through the briefing and the first call (each prompt
// answered with a space) into room 1, Escape back to the menu, and quit.
// "3" at the menu has ended sqx with status 0, as the shell step after it says.
testing::AssertionResult WaitForTheEnd(Kitty& kitty) {
    return kitty.WaitFor(
        "the end of sqx",
        [](const Screen& now) {
            return now.Contains(std::string(EndLine) + "0") ? testing::AssertionSuccess()
                                                            : testing::AssertionFailure();
        },
        ToReact);
}

TEST(Kitty, PlaysMenuRoomEscapeQuitWithTheKeyboardProtocol) {
    Kitty kitty;
    ASSERT_TRUE(kitty.Started()) << "cannot start Xvfb and kitty: scripts/deps installs them";
    ASSERT_TRUE(kitty.WaitFor("menu", IsMenuScreen, ToMenu));
    kitty.Press("1");

    const Screen room = RoomScreen(1, StartCell);
    const auto end = Clock::now() + 120s;
    Screen screen = kitty.Capture();
    while (screen != room && Clock::now() < end) {
        if (screen.Contains(KeyPromptText)) {
            kitty.Press("space");
            const Screen answered = screen;
            kitty.WaitFor(
                "the prompt answered",
                [&](const Screen& now) {
                    return now != answered ? testing::AssertionSuccess()
                                           : testing::AssertionFailure();
                },
                5s);
        }
        std::this_thread::sleep_for(50ms);
        screen = kitty.Capture();
    }
    ASSERT_EQ(screen, room) << "not in room 1";

    kitty.Press("Escape");
    ASSERT_TRUE(kitty.WaitFor("the menu after Escape", IsMenuScreen, 3s));
    kitty.Press("3");
    ASSERT_TRUE(WaitForTheEnd(kitty));

    const std::string bytes = ReadWhole(kitty.BytesPath());
    const std::size_t push = bytes.find("\x1b[>1u");
    ASSERT_NE(push, std::string::npos) << "kitty answered, yet the keyboard flags were not pushed";
    EXPECT_NE(bytes.find("\x1b[<u", push), std::string::npos) << "the flags were not popped";
}

// Stopped from outside with SIGSTOP, which sqx cannot catch, and continued,
// twice, then quit: kitty's window is left with no keyboard flags, as a shell
// step after sqx finds when it asks for them (ESC [ ? u) and reads the
// answers. kitty keeps a stack for each screen and sqx pushes on the
// alternate one, where a flag left over would reach the next full-screen
// program: the step asks on both, "main alternate".
TEST(Kitty, StoppedAndContinuedFromOutsideLeavesTheWindowWithoutKeyboardFlags) {
    const std::string ask =
        "bash -c " +
        ShellQuote(R"(stty raw -echo; printf '\033[?u'; IFS= read -r -s -d u -t 5 main; )"
                   R"(printf '\033[?1049h\033[?u'; IFS= read -r -s -d u -t 5 alt; )"
                   R"(printf '\033[?1049l'; stty sane; )"
                   R"(printf '%s %s' "${main#*\?}" "${alt#*\?}" > "$0")") +
        " \"$SQX_TEST_DIR/flags\"";
    Kitty kitty(ask);
    ASSERT_TRUE(kitty.Started()) << "cannot start Xvfb and kitty: scripts/deps installs them";
    ASSERT_TRUE(kitty.WaitFor("menu", IsMenuScreen, ToMenu));
    const pid_t sqx = static_cast<pid_t>(std::atol(ReadWhole(kitty.PidPath()).c_str()));
    ASSERT_GT(sqx, 0);
    // Each continue sets the modes again with bracketed paste among them.
    const auto modesSet = [&] { return Count(ReadWhole(kitty.BytesPath()), "\x1b[?2004h"); };
    for (int stop = 1; stop <= 2; ++stop) {
        const int before = modesSet();
        kill(sqx, SIGSTOP);
        ASSERT_TRUE(WaitUntil([&] { return ProcessState(sqx) == 'T'; }, ToReact));
        kill(sqx, SIGCONT);
        ASSERT_TRUE(WaitUntil([&] { return modesSet() > before; }, ToReact))
            << "the modes not set again after continue " << stop;
    }
    ASSERT_TRUE(kitty.WaitFor("menu after the stops", IsMenuScreen, ToReact));
    kitty.Press("3");
    ASSERT_TRUE(WaitForTheEnd(kitty));
    const std::string flagsPath = kitty.FolderPath() + "/flags";
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(flagsPath); }, 10s))
        << "the shell step got no answer";
    const std::string flags = ReadWhole(flagsPath);
    EXPECT_EQ(flags, "0 0") << "the window's keyboard flags after sqx ended";
    const std::string bytes = ReadWhole(kitty.BytesPath());
    EXPECT_EQ(Count(bytes, "\x1b[>1u"), 1) << "pushes";
    EXPECT_EQ(Count(bytes, "\x1b[<u"), 1) << "pops";
}

}  // namespace
}  // namespace e2e

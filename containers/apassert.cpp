#include "apassert.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void (*abortHook)() = nullptr;

// Writes the whole text to fd 2, retrying short writes and interruptions.
void writeToStandardError(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(2, text, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// The file's own name: __FILE__ holds whatever path the build gave the
// compiler (from the top of the tree, as the build maps the builder's own
// folders away), which means nothing on the player's machine.
const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace

void apSetAbortHook(void (*hook)()) { abortHook = hook; }

void apAssertFailed(const char* condition, const char* file, int line) {
    // Take the hook down before calling it, so a check failing inside the hook
    // cannot call it again.
    void (*hook)() = abortHook;
    abortHook = nullptr;
    if (hook != nullptr) {
        hook();
    }

    // Written piece by piece so that no file name is too long for a buffer.
    char lineNumber[16];
    std::snprintf(lineNumber, sizeof lineNumber, "%d", line);
    writeToStandardError("Assertion failed: ");
    writeToStandardError(condition);
    writeToStandardError(", file ");
    writeToStandardError(baseName(file));
    writeToStandardError(", line ");
    writeToStandardError(lineNumber);
    writeToStandardError("\nProgram Aborted\n");
#ifdef _WIN32
    // The C runtime's _exit still flushes its streams as its DLL detaches;
    // ending the process outright does not.
    TerminateProcess(GetCurrentProcess(), 3);
#endif
    ::_exit(3);
}

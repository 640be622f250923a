// apassert: the check that guards the containers against a null text pointer.
//
// apassert(condition) does nothing while the condition holds. When it fails it
// calls the abort hook (if one is set, so the terminal can be restored), writes
//     Assertion failed: <condition text>, file <file>, line <line>
//     Program Aborted
// straight to file descriptor 2 (std::cerr may be redirected into the game's
// screen) and ends the program at once with status 3: no exit handlers run and
// no stream is flushed. The file and line are those of the check itself; the
// file is named without its directories.
#ifndef APASSERT_H
#define APASSERT_H

// Sets the function called first when a check fails; a null pointer removes it.
void apSetAbortHook(void (*hook)());

// Reports a failed check and ends the program with status 3; used by apassert.
[[noreturn]] void apAssertFailed(const char* condition, const char* file, int line);

#define apassert(condition) \
    ((condition) ? static_cast<void>(0) : apAssertFailed(#condition, __FILE__, __LINE__))

#endif

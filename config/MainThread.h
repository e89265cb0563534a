#pragma once
// The thread that runs main, and the check a function whose state has no lock
// makes where it begins: such a function belongs to the main thread, and a call
// from a worker is a mistake in the program, found here rather than as a race.

namespace mainthread {

// True on the thread that ran the program's static initialisers, which is
// the one that runs main.
bool isCurrent();

// True on the main thread. Elsewhere the call is a mistake: the test programs
// (setMistakesFatal) end the process with the function's name on standard
// error; the client and the launcher log an error once per function and get
// false, and the caller then leaves its unguarded state alone.
bool check(const char* function);

// The test programs turn it on before main (tests/support/FatalThreadChecks.cpp).
void setMistakesFatal(bool fatal);

}  // namespace mainthread

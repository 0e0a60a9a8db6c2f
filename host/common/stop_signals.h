// The signals that end a process (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the
// user's and the timers' signals, SIGXCPU) as a request to stop that a run
// polls, so the run ends through its own teardown (outputs removed or
// completed, sound stopped) instead of dying where it stands. SIGPIPE and
// SIGXFSZ are ignored instead: a write to a closed pipe or past the file
// size limit then fails, and the run reports it as the write error it is.
#pragma once

namespace host {

class StopSignals {
public:
    // Catches the signals from here on, except those the process was
    // started with ignored. The first of each kind sets the
    // request; a second of the same kind ends the process at once, as an
    // escape from a run that no longer polls.
    StopSignals();
    // Gives the signals back to what handled them before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Safe to call from any thread, as often as a run likes.
    static bool requested();
    // The signal that asked, 0 while none has.
    static int signal_number();
    // "SIGINT", "SIGTERM", ...
    static const char* signal_name();
    // After the teardown: ends the process by the same signal, with its
    // default action (without a core file), so the caller (a shell, a
    // test) sees how it ended.
    [[noreturn]] static void end_by_signal();
};

}  // namespace host

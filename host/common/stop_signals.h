// SIGINT, SIGTERM and SIGHUP as a request to stop that a run polls, so the
// run ends through its own teardown (outputs removed or completed, sound
// stopped) instead of dying where it stands.
#pragma once

namespace host {

class StopSignals {
public:
    // Catches the three signals from here on. The first of each kind sets
    // the request; a second of the same kind ends the process at once, as
    // an escape from a run that no longer polls.
    StopSignals();
    // Gives the three signals back to what handled them before.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Safe to call from any thread, as often as a run likes.
    static bool requested();
    // The signal that asked, 0 while none has.
    static int signal_number();
    // "SIGINT", "SIGTERM" or "SIGHUP".
    static const char* signal_name();
    // After the teardown: ends the process by the same signal, with its
    // default action, so the caller (a shell, a test) sees how it ended.
    [[noreturn]] static void end_by_signal();
};

}  // namespace host

#include "host/common/stop_signals.h"

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int caught_count = sizeof caught / sizeof caught[0];
constexpr int ignored[] = {SIGPIPE, SIGXFSZ};
constexpr int ignored_count = sizeof ignored / sizeof ignored[0];

std::atomic<int> stop_signal{0};
struct sigaction previous[caught_count];
struct sigaction previous_ignored[ignored_count];

void note_signal(int number) {
    int none = 0;
    stop_signal.compare_exchange_strong(none, number);
}

}  // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the next signal of the kind meets the default action.
    // SA_RESTART: a write or wait in progress carries on; the run polls.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int i = 0; i < caught_count; ++i) {
        // A signal ignored from the start stays ignored (nohup's SIGHUP, a
        // background job's SIGINT and SIGQUIT).
        sigaction(caught[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) sigaction(caught[i], &action, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int i = 0; i < ignored_count; ++i) sigaction(ignored[i], &ignore, &previous_ignored[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &previous[i], nullptr);
    for (int i = 0; i < ignored_count; ++i) sigaction(ignored[i], &previous_ignored[i], nullptr);
}

bool StopSignals::requested() { return stop_signal.load() != 0; }

int StopSignals::signal_number() { return stop_signal.load(); }

const char* StopSignals::signal_name() {
    static char name[16];
    const char* abbreviation = stop_signal.load() == 0 ? nullptr : sigabbrev_np(stop_signal.load());
    if (!abbreviation) return "no signal";
    std::snprintf(name, sizeof name, "SIG%s", abbreviation);
    return name;
}

void StopSignals::end_by_signal() {
    const int number = stop_signal.load();
    std::fflush(nullptr);  // the default action does not flush
    if (number != 0) {
        // SIGQUIT and SIGXCPU would leave a core file of a clean ending.
        const struct rlimit no_core {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        signal(number, SIG_DFL);
        raise(number);
    }
    std::_Exit(number == 0 ? 1 : 128 + number);
}

}  // namespace host

#include "host/common/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int caught_count = sizeof caught / sizeof caught[0];

std::atomic<int> stop_signal{0};
struct sigaction previous[caught_count];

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
    for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < caught_count; ++i) sigaction(caught[i], &previous[i], nullptr);
}

bool StopSignals::requested() { return stop_signal.load() != 0; }

int StopSignals::signal_number() { return stop_signal.load(); }

const char* StopSignals::signal_name() {
    switch (stop_signal.load()) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "no signal";
    }
}

void StopSignals::end_by_signal() {
    const int number = stop_signal.load();
    std::fflush(nullptr);  // the default action does not flush
    if (number != 0) {
        signal(number, SIG_DFL);
        raise(number);
    }
    std::_Exit(number == 0 ? 1 : 128 + number);
}

}  // namespace host

/*
 * Keeps the number of the last caught signal in one flag: the handler writes it, and the running
 * steps poll it through the progress callback or stopIfInterrupted.
 */
#include "tools/Interruption.h"

#include <csignal>

namespace sphyr_tool {

namespace {

// A handler may write this type without a data race in its own thread; 0 means that no signal
// came.
volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void recordSignal(int signal) {
    caughtSignal = signal;
}

}  // namespace

void catchInterruptions() {
    struct sigaction action = {};
    action.sa_handler = recordSignal;
    // The reset applies to each signal separately, so a SIGTERM after a SIGINT is still recorded.
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume; the default comes back for a second signal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int interruptingSignal() {
    return caughtSignal;
}

bool continueUnlessInterrupted(float, void*) {
    return caughtSignal == 0;
}

void stopIfInterrupted() {
    if (caughtSignal != 0) throw Interrupted(caughtSignal);
}

Interrupted::Interrupted(int signal) : std::runtime_error("interrupted by " + signalName(signal)), signal(signal) {}

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace sphyr_tool

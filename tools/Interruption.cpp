#include "Interruption.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

namespace sphyr_tool {

namespace {

// A handler may write this type without a data race in its own thread; 0 means that no signal
// came.
volatile std::sig_atomic_t caughtSignal = 0;

// The handler may run on any thread: the path is complete before the flag says so.
char pathToRemove[PATH_MAX];
std::atomic<bool> removalArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

void writeMessage(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Only async-signal-safe calls here: unlink, write, signal, raise.
extern "C" void onInterruption(int signal) {
    if (caughtSignal == 0) {
        caughtSignal = signal;
        return;
    }
    const int savedErrno = errno;
    if (removalArmed.load(std::memory_order_acquire)) {
        ::unlink(pathToRemove);
        writeMessage("sphyr-adm-bwf: interrupted again; the incomplete output is removed\n");
    } else {
        writeMessage("sphyr-adm-bwf: interrupted again\n");
    }
    errno = savedErrno;
    // The program ends by the signal itself once the handler returns and unblocks it.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void catchInterruptions() {
    struct sigaction action = {};
    action.sa_handler = onInterruption;
    // Neither signal interrupts the handler of the other. Interrupted system calls resume.
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
    // Without this, a write past RLIMIT_FSIZE would kill the program and leave its output.
    std::signal(SIGXFSZ, SIG_IGN);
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

bool removeOnSecondSignal(const std::string& path) {
    removalArmed.store(false, std::memory_order_release);
    if (path.size() >= sizeof pathToRemove) return false;
    std::memcpy(pathToRemove, path.c_str(), path.size() + 1);
    removalArmed.store(true, std::memory_order_release);
    return true;
}

void keepOnSecondSignal() {
    removalArmed.store(false, std::memory_order_release);
}

Interrupted::Interrupted(int signal, std::string completeOutput)
    : std::runtime_error("interrupted by " + signalName(signal)),
      signal(signal),
      completeOutput(std::move(completeOutput)) {}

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

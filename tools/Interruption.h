#pragma once

#include <stdexcept>
#include <string>

namespace sphyr_tool {

// SIGINT and SIGTERM stop a run cleanly: the handler only records the signal,
// and the running step sees it through its progress callback or between two
// blocks, then unwinds so that an incomplete output is removed.

// Installs the handlers; a second signal of the same kind ends the program at once.
void catchInterruptions();
// The signal that interrupted the run, or 0.
int interruptingSignal();
// A host progress callback that asks to stop once a signal came; it ignores its context.
bool continueUnlessInterrupted(float fraction, void* context);
// Throws Interrupted when a signal came.
void stopIfInterrupted();

// The run was interrupted by a signal.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int signal);
    int signal;
};

// "SIGINT", "SIGTERM".
std::string signalName(int signal);

}  // namespace sphyr_tool

#pragma once

#include <stdexcept>
#include <string>

namespace sphyr_tool {

// SIGINT and SIGTERM stop a run cleanly: the handler only records the signal,
// and the running step sees it through its progress callback or between two
// blocks, then unwinds so that an incomplete output is removed.

// Installs the handlers. A second SIGINT or SIGTERM ends the program at once,
// by that signal, after removing the file set by removeOnSecondSignal. SIGXFSZ
// is ignored, so that a write beyond a file-size limit fails like any other.
void catchInterruptions();
// The signal that interrupted the run, or 0.
int interruptingSignal();
// A host progress callback that asks to stop once a signal came; it ignores its context.
bool continueUnlessInterrupted(float fraction, void* context);
// Throws Interrupted when a signal came.
void stopIfInterrupted();

// The file a second signal removes, until keepOnSecondSignal; the path is
// copied into room set aside in advance, so that the handler only unlinks it.
// False when the path is too long to be a file's.
bool removeOnSecondSignal(const std::string& path);
void keepOnSecondSignal();

// The run was interrupted by a signal; completeOutput names the output that
// was complete by then, empty when there was none.
struct Interrupted : std::runtime_error {
    explicit Interrupted(int signal, std::string completeOutput = "");
    int signal;
    std::string completeOutput;
};

// "SIGINT", "SIGTERM".
std::string signalName(int signal);

}  // namespace sphyr_tool

#pragma once

#include <string>

namespace sphyr_tool {

// A one-line progress bar on stderr, drawn only when stderr is a terminal
// and the run is not quiet. Labels are padded to one width, so that the bars
// of one run stand one under the other.
class ProgressBar {
public:
    ProgressBar(std::string label, bool quiet);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // fraction 0..1; redraws only when the shown percentage changes.
    void show(double fraction);
    // Ends the line.
    void finish();
    // Ends the line of the bar being drawn, if any, so that a message printed
    // next stands on a line of its own; that bar is drawn again on a new line
    // at its next change.
    static void breakLine();

    // The host's progress callback over a ProgressBar; it asks to stop once a
    // signal has interrupted the run.
    static bool callback(float fraction, void* bar);

private:
    std::string label;
    bool enabled;
    int shown = -1;
};

}  // namespace sphyr_tool

#include "tools/ProgressBar.h"

#include "tools/Interruption.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace sphyr_tool {

namespace {
constexpr int kBarWidth = 40;
}

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label(std::move(label)), enabled(!quiet && isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::show(double fraction) {
    if (!enabled) return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown) return;
    shown = percent;
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(), percent);
    std::fflush(stderr);
}

void ProgressBar::finish() {
    if (!enabled || shown < 0) return;
    std::fputc('\n', stderr);
    shown = -1;
}

bool ProgressBar::callback(float fraction, void* bar) {
    static_cast<ProgressBar*>(bar)->show(fraction);
    return continueUnlessInterrupted(fraction, nullptr);
}

}  // namespace sphyr_tool

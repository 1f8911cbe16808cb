/*
 * Draws a percentage bar by rewriting one terminal line with a carriage return. One pointer,
 * shared by the bars, records whose line is open, so that a bar about to draw can end another
 * bar's line first.
 */
#include "ProgressBar.h"

#include "Interruption.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace sphyr_tool {

namespace {
constexpr int kBarWidth = 40;
constexpr std::size_t kLabelWidth = 27;
// The bar whose line is open on stderr: the cursor stands at its end.
ProgressBar* lineOwner = nullptr;
}  // namespace

ProgressBar::ProgressBar(std::string label, bool quiet)
    : label(std::move(label)), enabled(!quiet && isatty(STDERR_FILENO) == 1) {
    if (this->label.size() < kLabelWidth) this->label.resize(kLabelWidth, ' ');
}

ProgressBar::~ProgressBar() {
    // Without this lineOwner could go on pointing at a destroyed bar.
    finish();
}

void ProgressBar::show(double fraction) {
    if (!enabled) return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown) return;
    if (lineOwner != this) breakLine();
    shown = percent;
    // Whole cells only: 50% fills 20 of 40 and 99% fills 39, so a full bar means 100%.
    const int filled = percent * kBarWidth / 100;
    const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, ' ');
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar.c_str(), percent);
    std::fflush(stderr);
    lineOwner = this;
}

void ProgressBar::finish() {
    if (lineOwner == this) breakLine();
}

void ProgressBar::breakLine() {
    if (!lineOwner) return;
    std::fputc('\n', stderr);
    // No percentage equals -1, so the next show draws even when the value has not moved.
    lineOwner->shown = -1;
    lineOwner = nullptr;
}

bool ProgressBar::callback(float fraction, void* bar) {
    static_cast<ProgressBar*>(bar)->show(fraction);
    return continueUnlessInterrupted(fraction, nullptr);
}

}  // namespace sphyr_tool

#include "storage/CounterProgress.h"

#include <limits>

namespace sphyr_storage {

namespace {

// Lets a count that equals total × threshold up to rounding still report.
constexpr double kCountEpsilon = 0.00001;

double stepFor(std::uint64_t reports) {
    if (reports == 0) return 1.0;
    // One report covers the whole range: only 0.0 is ever reported.
    if (reports == 1) return std::numeric_limits<double>::infinity();
    return 1.0 / static_cast<double>(reports - 1);
}

}  // namespace

CounterProgress::CounterProgress(ProgressCallback callback, void* context, std::uint64_t total,
                                 std::uint64_t reports)
    : callback(callback), context(context), total(total), reports(reports), step(stepFor(reports)) {}

bool CounterProgress::update(std::uint64_t count) {
    if (!callback) return true;
    if (cancelled) return false;
    if (count > total) return true;
    if (total == 0) {
        // Every threshold would be reached at once: report the start, once.
        if (threshold == 0.0) {
            cancelled = !callback(0.0f, context);
            threshold = step;
        }
        return !cancelled;
    }
    while (static_cast<double>(count) + kCountEpsilon >= static_cast<double>(total) * threshold && !cancelled) {
        cancelled = !callback(static_cast<float>(threshold), context);
        threshold += step;
    }
    return !cancelled;
}

bool ProgressSplitter::progressCallback(float progress, void* context) {
    auto* splitter = static_cast<ProgressSplitter*>(context);
    if (!splitter) return false;
    if (!splitter->callback) {
        splitter->lastResult = false;
        return false;
    }
    bool result = splitter->callback((static_cast<float>(splitter->stage) + progress) * splitter->scale +
                                         splitter->offset,
                                     splitter->context);
    splitter->lastResult = result;
    return result;
}

}  // namespace sphyr_storage

#pragma once

#include <sphyr_storage/Progress.h>

#include <cstdint>

namespace sphyr_storage {

// Turns a running count of work done into a bounded number of callback
// reports at evenly spaced fractions of a total, and remembers cancellation.
class CounterProgress : public Progress {
public:
    CounterProgress(ProgressCallback callback, void* context, std::uint64_t total, std::uint64_t reports);

    // True to go on; false once the callback has asked to stop.
    bool update(std::uint64_t count) override;

    void setTotal(std::uint64_t newTotal) { total = newTotal; }
    std::uint64_t getTotal() const { return total; }
    bool isCancelled() const { return cancelled; }

private:
    ProgressCallback callback;
    void* context;
    std::uint64_t total;
    std::uint64_t reports;
    double threshold = 0.0;
    double step;
    bool cancelled = false;
};

// Maps each stage's 0..1 progress onto a slice of the caller's range:
// ((stage + x) * scale + offset). Handed to the host as callback and context.
struct ProgressSplitter {
    ProgressSplitter(ProgressCallback callback, void* context) : callback(callback), context(context) {}

    // The callback to hand out, with the splitter as its context. No splitter,
    // or a splitter without a caller's callback, answers "stop".
    static bool progressCallback(float progress, void* splitter);

    float offset = 0.0f;
    float scale = 1.0f;
    std::uint32_t stage = 0;
    ProgressCallback callback;
    void* context;
    bool lastResult = true;
};

}  // namespace sphyr_storage

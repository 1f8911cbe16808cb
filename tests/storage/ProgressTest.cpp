/*
 * Exercises the two progress helpers through a recording callback. CounterProgress turns a running
 * count into a limited number of evenly spaced fractions, while ProgressSplitter maps the 0 to 1
 * progress of one stage onto part of a larger range. Both pass a "stop" answer from the callback
 * back to their caller, and the tests check the exact values reported as well as that answer.
 */
#include "storage/CounterProgress.h"

#include <gtest/gtest.h>

#include <vector>

using sphyr_storage::CounterProgress;
using sphyr_storage::ProgressSplitter;

namespace {

// Stands in for the receiver of progress. Its address is passed as the callback context, so it
// must outlive the object that reports to it.
struct Recorder {
    std::vector<float> reports;
    int refuseAfter = -1;  // number of reports to accept before answering "stop"

    static bool callback(float value, void* context) {
        auto* self = static_cast<Recorder*>(context);
        // The value is stored before the answer is worked out, so a refused report is counted too:
        // with refuseAfter = 2 the third report is recorded and answered with false.
        self->reports.push_back(value);
        return self->refuseAfter < 0 || static_cast<int>(self->reports.size()) <= self->refuseAfter;
    }
};

TEST(CounterProgress, ReportsEvenlySpacedThresholdsOfTheTotal) {
    Recorder recorder;
    CounterProgress progress(Recorder::callback, &recorder, 1000, 100);
    struct Step {
        std::uint64_t count;
        std::size_t reportsAfter;
    };
    // With 100 reports the thresholds lie at i/99 of the total, the second at 1000/99, about 10.1.
    // A count of 10 therefore adds nothing and 11 does. The jump from 11 to 1000 delivers the 98
    // outstanding reports in a single update, and going past the total adds none.
    const Step steps[] = {{0, 1}, {10, 1}, {11, 2}, {1000, 100}, {1001, 100}};
    for (const Step& step : steps) {
        EXPECT_TRUE(progress.update(step.count));
        EXPECT_EQ(recorder.reports.size(), step.reportsAfter) << "count " << step.count;
    }
    EXPECT_EQ(recorder.reports[0], 0.0f);
    EXPECT_FLOAT_EQ(recorder.reports[1], 1.0f / 99.0f);
    EXPECT_FLOAT_EQ(recorder.reports.back(), 1.0f);
    for (std::size_t i = 1; i < recorder.reports.size(); ++i) EXPECT_GT(recorder.reports[i], recorder.reports[i - 1]);
}

TEST(CounterProgress, OneReportGivesOnlyTheStart) {
    Recorder recorder;
    CounterProgress progress(Recorder::callback, &recorder, 10, 1);
    for (std::uint64_t count : {0u, 5u, 10u}) EXPECT_TRUE(progress.update(count));
    EXPECT_EQ(recorder.reports, (std::vector<float>{0.0f}));
}

TEST(CounterProgress, NoReportsStepsStraightToTheEnd) {
    Recorder recorder;
    CounterProgress progress(Recorder::callback, &recorder, 10, 0);
    progress.update(0);
    // Nine of ten is still short of the end, so no intermediate value appears.
    progress.update(9);
    progress.update(10);
    EXPECT_EQ(recorder.reports, (std::vector<float>{0.0f, 1.0f}));
}

TEST(CounterProgress, EmptyTotalReportsTheStartOnceAndEnds) {
    // With a total of zero there is no fraction to compute; the single 0.0 must come out whatever
    // number of reports was asked for.
    for (std::uint64_t reports : {0u, 1u, 100u}) {
        Recorder recorder;
        CounterProgress progress(Recorder::callback, &recorder, 0, reports);
        EXPECT_TRUE(progress.update(0));
        EXPECT_TRUE(progress.update(0));
        EXPECT_EQ(recorder.reports, (std::vector<float>{0.0f})) << reports << " reports";
    }
}

TEST(CounterProgress, TotalSetLaterIsUsed) {
    Recorder recorder;
    CounterProgress progress(Recorder::callback, &recorder, 0, 100);
    progress.setTotal(100);
    progress.update(50);
    // Half of the total reaches 49/99 (about 0.495) but not 50/99 (about 0.505).
    EXPECT_EQ(recorder.reports.size(), 50u);  // thresholds 0 .. 49/99
}

TEST(CounterProgress, CancellationIsRememberedWithoutFurtherCalls) {
    Recorder recorder;
    recorder.refuseAfter = 0;
    CounterProgress progress(Recorder::callback, &recorder, 1000, 100);
    // Many thresholds are due at 500, yet the first refusal ends the catching up, leaving one
    // report.
    EXPECT_FALSE(progress.update(500));
    EXPECT_FALSE(progress.update(1000));
    EXPECT_EQ(recorder.reports.size(), 1u);
    EXPECT_TRUE(progress.isCancelled());
}

TEST(CounterProgress, WithoutCallbackEverythingGoesOn) {
    CounterProgress progress(nullptr, nullptr, 10, 100);
    for (std::uint64_t count : {0u, 10u, 20u}) EXPECT_TRUE(progress.update(count));
}

TEST(ProgressSplitter, MapsStagesOntoTheCallersRange) {
    Recorder recorder;
    ProgressSplitter splitter(Recorder::callback, &recorder);
    splitter.offset = 0.15f;
    splitter.scale = 0.85f;
    EXPECT_TRUE(ProgressSplitter::progressCallback(0.5f, &splitter));
    splitter.offset = 0.0f;
    splitter.scale = 0.5f;
    splitter.stage = 1;
    EXPECT_TRUE(ProgressSplitter::progressCallback(0.5f, &splitter));
    ASSERT_EQ(recorder.reports.size(), 2u);
    // 0.15 + 0.85 * 0.5 = 0.575 for the first stage; with stage 1 and scale 0.5 the result is 0.5
    // * (1 + 0.5) = 0.75.
    EXPECT_FLOAT_EQ(recorder.reports[0], 0.575f);
    EXPECT_FLOAT_EQ(recorder.reports[1], 0.75f);

    // Two reports are already recorded, so the next one is the first to be refused.
    recorder.refuseAfter = 2;
    EXPECT_FALSE(ProgressSplitter::progressCallback(0.1f, &splitter));
    EXPECT_FALSE(splitter.lastResult);
}

TEST(ProgressSplitter, WithoutCallbackOrSplitterAnswersStop) {
    EXPECT_FALSE(ProgressSplitter::progressCallback(0.0f, nullptr));
    // Here a missing callback means stop, whereas CounterProgress carries on without one.
    ProgressSplitter splitter(nullptr, nullptr);
    EXPECT_FALSE(ProgressSplitter::progressCallback(0.0f, &splitter));
    EXPECT_FALSE(splitter.lastResult);
}

}  // namespace

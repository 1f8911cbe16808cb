#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace sphyr_bench {

// True when SPHYR_BENCH_SMOKE=1: the test suite's smoke run, at tiny sizes.
inline bool smokeRun() {
    const char* smoke = std::getenv("SPHYR_BENCH_SMOKE");
    return smoke && std::strcmp(smoke, "1") == 0;
}

// The process's peak resident memory so far.
inline long maxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A forked child starts with its parent's peak; writing 5 to clear_refs
// resets the peak to what the child holds now, so repeated runs measure
// only their own growth.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs work in a child process of its own; false when it failed.
template <typename Work>
bool inChild(Work work) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sphyr_bench

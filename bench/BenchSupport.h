#pragma once

#include <cstdlib>
#include <cstring>

namespace sphyr_bench {

// True when SPHYR_BENCH_SMOKE=1: the test suite's smoke run, at tiny sizes.
inline bool smokeRun() {
    const char* smoke = std::getenv("SPHYR_BENCH_SMOKE");
    return smoke && std::strcmp(smoke, "1") == 0;
}

}  // namespace sphyr_bench

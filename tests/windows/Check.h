#pragma once
// The small check vocabulary of the Windows tests, which run under wine
// without a test framework: each failure is printed, and the last line reads
// "N passed, N failed".

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wintest {

inline int passed = 0;
inline int failed = 0;

inline void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

inline int summary()
{
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace wintest

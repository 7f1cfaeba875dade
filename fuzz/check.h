#pragma once

// Property checks for the fuzz targets: a failed check prints what was
// expected and aborts, so that libFuzzer keeps the input that caused it.
// Unlike assert() it stays on in optimized builds.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (false)

// The pure rules the tool spends its time in: the echo text, the case
// folding and the binder scan, the last on texts made of nothing but
// references.
#include <string>

#include <benchmark/benchmark.h>

#include "binder_file.h"
#include "fold.h"
#include "runner.h"
#include "xxh64.h"

namespace resweld {
namespace {

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// 20 arguments of 9 characters: the longest echo text there may be.
void echo_text(benchmark::State& state) {
    const argument_list args(20, "-lhello12");
    for (auto _ : state) benchmark::DoNotOptimize(to_string(args));
}
BENCHMARK(echo_text);

void fold_bytes(benchmark::State& state) {
    const std::string text = repeated(" HELLO.RC", 10000);
    for (auto _ : state) benchmark::DoNotOptimize(to_string(std::string_view(text)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(fold_bytes);

// The digest of the files a compile read, over 1 MiB in memory: what
// deciding by content costs once a file has been read.
void digest_bytes(benchmark::State& state) {
    std::string bytes(1024 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + i / 7);
    for (auto _ : state) benchmark::DoNotOptimize(xxh64_of(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(digest_bytes);

// The candidate test at one full stop: the unit name's bytes folded and
// compared, the case the scan meets at every reference.
void fold_compare(benchmark::State& state) {
    const std::string bytes = "H\xc9LLOWORLD";
    for (auto _ : state) {
        benchmark::DoNotOptimize(fold_equals(bytes, "h\xe9lloworld"));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fold_compare);

// 90,000 bytes of back-to-back references. Each ".rc" one grows the text by
// a byte; the scan must not pay for moving the tail at every one of them.
void binder_scan(benchmark::State& state, const std::string& piece) {
    const std::string text = repeated(piece, 10000);
    std::int64_t references = 0;
    for (auto _ : state) {
        references = 0;
        patch_result result =
            patch_text(text, "hello", [&](std::string_view, std::string_view, resource_kind) { ++references; });
        benchmark::DoNotOptimize(result.text.data());
    }
    state.counters["references"] = static_cast<double>(references);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(binder_scan, rc_references, std::string(" hello.rc"));
BENCHMARK_CAPTURE(binder_scan, res_references, std::string("hello.res"));
BENCHMARK_CAPTURE(binder_scan, rbj_references, std::string("hello.rbj"));

}  // namespace
}  // namespace resweld

// Feeds arbitrary texts to the compile-record parser: whatever it reads
// must format and read back as itself. And formats records made from the
// input, which must read back as themselves. The first byte picks the mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "compile_record.h"

namespace {

using resweld::compile_record;
using resweld::recorded_file;

std::optional<compile_record> parse_exact(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's size: a read past it is an error.
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    for (std::size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
    return resweld::parse_compile_record(std::string_view(copy.get(), size));
}

void check_reads_back(const compile_record& record) {
    const std::optional<std::string> text = resweld::format_compile_record(record);
    if (!text) return;
    FUZZ_CHECK(!text->empty() && text->back() == '\n');
    FUZZ_CHECK(resweld::parse_compile_record(*text) == record);
}

// Numbers from the input's bytes, so that the extremes come up.
std::uint64_t number(const std::string& bytes) {
    std::uint64_t value = 0;
    for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

// A record cut from the input at 0xFF bytes: the target, the script, then
// files as name and state, the last third of them places passed over.
compile_record record_of(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    while (parts.size() < 4) parts.emplace_back("x");
    compile_record record;
    record.target = parts[0];
    record.script = parts[1];
    const auto file = [&](std::size_t i) {
        const std::uint64_t n = number(parts[i].substr(0, 8));
        return recorded_file{parts[i],
                             n % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(n * 7),
                             {n, static_cast<std::int64_t>(n), -static_cast<std::int64_t>(n >> 1),
                              ~n, n ^ 0x5555}};
    };
    record.output = file(2);
    const std::size_t places = (parts.size() - 3) / 3;
    for (std::size_t i = 3; i < parts.size() - places; ++i) record.inputs.push_back(file(i));
    for (std::size_t i = parts.size() - places; i < parts.size(); ++i) {
        record.passed_over.push_back(parts[i]);
    }
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 2;
    ++data;
    --size;
    if (mode == 0) {
        if (const std::optional<compile_record> got = parse_exact(data, size)) {
            FUZZ_CHECK(!got->target.empty() && !got->script.empty() && !got->output.name.empty());
            check_reads_back(*got);
        }
    } else {
        check_reads_back(record_of(data, size));
    }
    return 0;
}

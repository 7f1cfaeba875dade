// Writes OUTPUT.d as the windres adapter does after a good compile of
// SCRIPT into OUTPUT that read INPUT...: for the whole-run benchmark of a
// link decided by content.
#include <cstdio>
#include <string>
#include <vector>

#include "6_place_content_record.h"
#include "failure.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: record_compile OUTPUT SCRIPT [INPUT...]\n");
        return 2;
    }
    using namespace resweld;
    try {
        const std::int64_t started = platform::file_system_now(argv[1]).value_or(0);
        std::vector<adapter::compile_input> inputs;
        for (int i = 3; i < argc; ++i) inputs.push_back({platform::absolute_path(argv[i]), {}});
        const compile_record record =
            adapter::make_compile_record(argv[1], argv[2], inputs, {}, started);
        const std::optional<std::string> text = format_compile_record(record);
        if (!text) throw use_error("no record can hold these names");
        platform::write_file_at_once(std::string(argv[1]) + ".d", *text);
    } catch (const failure& f) {
        std::fprintf(stderr, "record_compile: %s\n", f.message().c_str());
        return 1;
    }
    return 0;
}

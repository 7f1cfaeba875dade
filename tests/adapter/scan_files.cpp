// Prints the files the fallback scan finds that a script brings in, one a
// line, as a run of the tool finds them without a record: for tests that
// hold the scan to what a real compiler opens.
// With --words, prints the words of the resource language's table instead,
// so that the tests sweep the words the tool is built with.
// Usage: scan_files SCRIPT | scan_files --words
#include <cstdio>
#include <string>
#include <string_view>

#include "resource_language.h"
#include "run_context.h"
#include "scan_record.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_files SCRIPT | scan_files --words\n");
        return 2;
    }
    if (std::string_view(argv[1]) == "--words") {
        for (const resweld::resource_language::word& w : resweld::resource_language::words()) {
            std::printf("%.*s\n", static_cast<int>(w.name.size()), w.name.data());
        }
        return 0;
    }
    resweld::run_context context;
    for (const std::string& name : resweld::scan_of(argv[1], context).found) {
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

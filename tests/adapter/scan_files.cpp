// Prints the files the fallback scan finds that a script brings in, one a
// line, as a run of the tool finds them without a record: for tests that
// hold the scan to what a real compiler opens.
// Usage: scan_files SCRIPT
#include <cstdio>
#include <string>

#include "run_context.h"
#include "scan_record.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_files SCRIPT\n");
        return 2;
    }
    resweld::run_context context;
    for (const std::string& name : resweld::scan_of(argv[1], context).found) {
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

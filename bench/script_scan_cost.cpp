// The cost of the fallback scan on the worst scripts it may meet, one case
// per run (so that the peak memory is that case's): the case is written to
// a fresh directory, scanned once as a run of the tool would, and the wall
// time, the peak resident memory and what was found are printed.
// Usage: script_scan_cost hex|words|spellings DIRECTORY
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "run_context.h"
#include "script_deps.h"

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// 60 MiB of an RCDATA block in hex words, then an icon.
void hex_block(const std::filesystem::path& dir) {
    std::ofstream out(dir / "s.rc", std::ios::binary);
    out << "1 RCDATA\nBEGIN\n";
    const std::string line = "  0x0123, 0x4567, 0x89AB, 0xCDEF, 0x0123, 0x4567, 0x89AB, 0xCDEF,\n";
    for (std::size_t size = 0; size < 60u << 20; size += line.size()) out << line;
    out << "END\n2 ICON \"a.ico\"\n";
    write(dir / "a.ico", "x");
}

// One line of 30 MB of words, as a text pasted without its line breaks.
void word_line(const std::filesystem::path& dir) {
    std::ofstream out(dir / "s.rc", std::ios::binary);
    const char* const words[] = {"lorem", "ipsum", "dolor", "sit", "amet", "ICON", "consectetur",
                                 "adipiscing", "elit", "sed", "do", "eiusmod", "tempor", "1"};
    std::size_t size = 0;
    for (std::size_t k = 0; size < 30000000; ++k) {
        const char* w = words[(k * 7 + k / 13) % 14];
        out << w << ' ';
        size += std::strlen(w) + 1;
    }
    out << "\n2 ICON \"a.ico\"\n";
    write(dir / "a.ico", "x");
}

// A header of 300 KB that includes itself under other spellings.
void spellings(const std::filesystem::path& dir) {
    std::string header = "#include \"./a.h\"\n#include \"d/../a.h\"\n#include \".//a.h\"\n";
    while (header.size() < 300000) header += "#define NAME_OF_SOMETHING_LONG 12345 /* and a comment */\n";
    write(dir / "a.h", header);
    std::filesystem::create_directories(dir / "d");
    write(dir / "s.rc", "#include \"a.h\"\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: script_scan_cost hex|words|spellings DIRECTORY\n");
        return 2;
    }
    const std::string which = argv[1];
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    if (which == "hex") {
        hex_block(dir);
    } else if (which == "words") {
        word_line(dir);
    } else if (which == "spellings") {
        spellings(dir);
    } else {
        std::fprintf(stderr, "script_scan_cost: no case %s\n", which.c_str());
        return 2;
    }
    std::filesystem::current_path(dir);
    struct rusage before;
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    resweld::run_context context;
    const std::vector<std::string>& found = resweld::script_dependencies("s.rc", context);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    std::printf("%-10s %8.3f s  peak %7.1f MB (%.1f MB before the scan)  %zu files:", which.c_str(),
                took.count(), after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0, found.size());
    for (std::size_t k = 0; k < found.size() && k < 4; ++k) std::printf(" %s", found[k].c_str());
    std::printf(found.size() > 4 ? " ...\n" : "\n");
    return 0;
}

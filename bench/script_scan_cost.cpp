// The cost of the fallback scan on the worst scripts it may meet, one case
// per run (so that the peak memory is that case's): the case is written to
// a fresh directory, scanned once as a run of the tool would, and the wall
// time, the peak resident memory and what was found are printed.
// For the cases whose bound is set against the preprocessor's time on the
// same script (distinct, statements), windres's preprocessor runs on it too
// and the ratio is printed.
// Usage: script_scan_cost hex|words|distinct|statements|spellings DIRECTORY
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "run_context.h"
#include "scan_record.h"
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

// One line of 30 MB of words, no two alike.
void distinct_words(const std::filesystem::path& dir) {
    std::ofstream out(dir / "s.rc", std::ios::binary);
    char word[32];
    for (std::size_t k = 0, size = 0; size < 30000000; ++k) {
        const int n = std::snprintf(word, sizeof word, "w%07zu ", k);
        out.write(word, n);
        size += static_cast<std::size_t>(n);
    }
    out << "\n2 ICON \"a.ico\"\n";
    write(dir / "a.ico", "x");
}

// 10^6 RCDATA statements, each naming a file of its own that is not there,
// then an icon that is.
void statements(const std::filesystem::path& dir) {
    std::ofstream out(dir / "s.rc", std::ios::binary);
    char line[64];
    for (std::size_t k = 0; k < 1000000; ++k) {
        out.write(line, std::snprintf(line, sizeof line, "%zu RCDATA \"d%07zu.bin\"\n", k + 10, k));
    }
    out << "2 ICON \"a.ico\"\n";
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
        std::fprintf(stderr,
                     "usage: script_scan_cost hex|words|distinct|statements|spellings DIRECTORY\n");
        return 2;
    }
    const std::string which = argv[1];
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    if (which == "hex") {
        hex_block(dir);
    } else if (which == "words") {
        word_line(dir);
    } else if (which == "distinct") {
        distinct_words(dir);
    } else if (which == "statements") {
        statements(dir);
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
    const std::vector<std::string>& found = resweld::scan_of("s.rc", context).found;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct rusage after;
    getrusage(RUSAGE_SELF, &after);
    std::printf("%-10s %8.3f s  peak %7.1f MB (%.1f MB before the scan)  %zu files:", which.c_str(),
                took.count(), after.ru_maxrss / 1024.0, before.ru_maxrss / 1024.0, found.size());
    for (std::size_t k = 0; k < found.size() && k < 4; ++k) std::printf(" %s", found[k].c_str());
    std::printf(found.size() > 4 ? " ...\n" : "\n");
    const double script_mib = std::filesystem::file_size("s.rc") / 1048576.0;
    std::printf("%-10s peak bound: 64 MiB + the script's %.1f MiB = %.1f MB\n", "", script_mib,
                (64 + script_mib) * 1048576.0 / 1e6);
    if (const double bound = which == "distinct" ? 1.5 : which == "statements" ? 4 : 0) {
        // As windres runs it, its output thrown away.
        const auto cpp_start = std::chrono::steady_clock::now();
        const int status = std::system("x86_64-w64-mingw32-gcc -E -xc -DRC_INVOKED s.rc -o /dev/null");
        const std::chrono::duration<double> cpp = std::chrono::steady_clock::now() - cpp_start;
        if (status != 0) {
            std::printf("%-10s the preprocessor failed (status %d)\n", "", status);
        } else {
            std::printf("%-10s preprocessor %.3f s: scan / preprocessor %.2f (bound %.1f)\n", "",
                        cpp.count(), took.count() / cpp.count(), bound);
        }
    }
    return 0;
}

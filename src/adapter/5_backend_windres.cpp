/*
 * Tells from a windres's version text which kind it is, and works out which preprocessors it would
 * start, with which arguments, and where it would look for files. The probe runs windres once and
 * hands its text to the parser; the major version found there then decides how long the list of
 * clang programs is. An argument line that cannot be read gives the default target and no
 * preprocessor arguments.
 */
#include "5_backend_windres.h"

#include <algorithm>
#include <cstdlib>

#include "1_plan_options.h"
#include "adapter_files.h"
#include "failure.h"
#include "fold.h"
#include "platform.h"

namespace resweld::adapter {

namespace {

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The directory a windres named without one is found in on the search
// path, with its separator; empty when none holds it.
std::string directory_on_path(const std::string& program) {
    // A name with a directory is not searched for: its own directory is the answer, whether or not
    // the file opens.
    if (!platform::directory_part(program).empty()) return platform::directory_part(program);
    const char* path = std::getenv("PATH");
    if (!path) return {};
    const char separator = platform::backslash_separates_directories ? ';' : ':';
    const std::string list = path;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = list.find(separator, at);
        std::string dir = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // An empty entry, as between the two colons of /bin::/usr/bin, means the working
        // directory.
        if (dir.empty()) dir = ".";
        dir += '/';
        for (const char* suffix : {"", ".exe"}) {
            if (opens(dir + program + suffix)) return dir;
        }
        if (end == std::string::npos) return {};
        at = end + 1;
    }
}

// A -D or -U value or a --preprocessor-arg as llvm-windres 14 hands it on:
// each backslash taken away, and the character after it kept as it is.
std::string unescaped(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Stepping over the backslash first keeps a quoted backslash: two of them give one. A
        // backslash at the very end has nothing to quote and stays.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
    }
    return out;
}

}  // namespace

windres_backend backend_of_version(const std::string& version_text) {
    windres_backend backend;
    backend.version_line = version_text.substr(0, version_text.find('\n'));
    if (!backend.version_line.empty() && backend.version_line.back() == '\r') {
        backend.version_line.pop_back();
    }
    // Any other windres keeps its version line for the caller, with a major version of 0.
    if (!starts_with(backend.version_line, "llvm-windres")) return backend;
    // "LLVM version 19.1.7", after the vendor's name if any.
    const std::string marker = "LLVM version ";
    const std::size_t at = version_text.find(marker);
    if (at == std::string::npos) return backend;
    // The number ends at the first dot, so 19.1.7 gives 19. Text without digits gives 0, which
    // is_llvm() takes for a windres that is not LLVM's.
    const int major = std::atoi(version_text.c_str() + at + marker.size());
    backend.llvm_major = major > 0 ? major : 0;
    return backend;
}

windres_backend probe_windres(const std::string& windres) {
    std::string text;
    try {
        const platform::spawn_result child = platform::spawn_and_wait(windres, {long_spelling(option_role::VERSION)}, &text);
        if (child.interrupt != 0) platform::end_by_interrupt(child.interrupt);
        // A run that fails counts like one that could not start, and its text is not parsed: the
        // version line is empty and the major version 0.
        if (child.code != 0) return {};
    } catch (const failure&) {
        return {};
    }
    return backend_of_version(text);
}

std::string llvm_target(const argument_list& windres_args) {
    std::string target;
    if (const std::optional<windres_line> line = read_windres_line(windres_args)) {
        for (const option_use& use : line->options) {
            // The loop goes on after a match, so the last target on the line wins. A name that
            // none of the tests below knows gets the x86_64 target.
            if (use.option->role == option_role::TARGET) target = use.value;
        }
    }
    if (target == "pe-i386" || target == "pei-i386") return "i686-w64-mingw32";
    if (target == "pe-arm-little" || target == "pei-arm-little") return "armv7-w64-mingw32";
    if (target == "pe-aarch64-little" || target == "pei-aarch64-little") {
        return "aarch64-w64-mingw32";
    }
    return "x86_64-w64-mingw32";
}

std::vector<std::string> llvm_preprocessors(const std::string& windres, int llvm_major,
                                            const std::string& target) {
    std::vector<std::string> programs;
    if (llvm_major >= 15) {
        // Its own file's directory, links followed, then the one it was
        // found in.
        const std::string found = directory_on_path(windres);
        std::vector<std::string> dirs;
        if (!found.empty()) {
            // The file name is put behind the directory found, so that a windres given by bare
            // name can have its links followed too.
            const std::string file = found + windres.substr(platform::directory_part(windres).size());
            dirs.push_back(platform::directory_part(platform::resolved_path(file)));
            // Where no link leads elsewhere the two directories are the same, and its four names
            // are listed once.
            if (dirs[0] != found) dirs.push_back(found);
        }
        for (const std::string& dir : dirs) {
            // An empty directory would make bare names of these, to be looked for on the search
            // path before their turn.
            if (dir.empty()) continue;
            for (const std::string& name : {target + "-clang", "clang-" + std::to_string(llvm_major),
                                            std::string("clang"), std::string("clang-cl")}) {
                programs.push_back(dir + name);
            }
        }
    }
    programs.push_back("clang");
    return programs;
}

argument_list llvm_preprocessor_options(const std::string& target) {
    return {"--driver-mode=gcc", "-target", target, "-E", "-xc", "-DRC_INVOKED"};
}

argument_list llvm_preprocessor_arguments(const argument_list& windres_args) {
    argument_list out;
    const std::optional<windres_line> line = read_windres_line(windres_args);
    if (!line) return out;
    for (const option_use& use : line->options) {
        if (!use.option->to_preprocessor) continue;
        const std::string to = use.option->to_preprocessor;
        // An empty spelling hands on the value alone, with no option before it; a null one,
        // skipped above, marks an option that the preprocessor does not get.
        if (to.empty()) {
            out.push_back(unescaped(use.value));
        } else {
            // A directory keeps its backslashes: unescaped, C:\inc would become C:inc.
            const bool dir = use.option->role == option_role::INCLUDE_DIR;
            out.insert(out.end(), {to, dir ? use.value : unescaped(use.value)});
        }
    }
    return out;
}

namespace {

// Tries each "/" from `from` on as itself, then as a backslash, depth first. For a file c.h in a
// directory whose name is a\b, asked for as a/b/c.h: no directory a exists, so the first becomes a
// backslash; a\b is a directory, so the second stays, and a\b/c.h opens. On failure `candidate` is
// as the caller left it, which the caller's next try relies on.
bool found_as_clang_named(const std::string& name, std::size_t from, std::string& candidate) {
    const std::size_t slash = name.find('/', from);
    if (slash == std::string::npos) {
        candidate += name.substr(from);
        if (opens(candidate)) return true;
        candidate.resize(candidate.size() - (name.size() - from));
        return false;
    }
    const std::size_t kept = candidate.size();
    candidate += name.substr(from, slash - from);
    for (const char separator : {'/', '\\'}) {
        // Only a directory can have "/." behind it, so a whole branch of tries is dropped here at
        // once. An empty candidate is let through: it is the root of an absolute name.
        if (separator == '/' && !candidate.empty() && !platform::version_of(candidate + "/.")) {
            continue;
        }
        candidate += separator;
        if (found_as_clang_named(name, slash + 1, candidate)) return true;
        candidate.pop_back();
    }
    candidate.resize(kept);
    return false;
}

}  // namespace

std::string file_clang_named(const std::string& name) {
    if (platform::backslash_separates_directories || opens(name)) return name;
    // Each "/" doubles the ways to try: a name of many is left as it is.
    if (std::count(name.begin(), name.end(), '/') > 24) return name;
    std::string candidate;
    return found_as_clang_named(name, 0, candidate) ? candidate : name;
}

std::vector<std::string> llvm_search(const compile_job& job) {
    std::vector<std::string> search;
    const std::string script_dir = platform::directory_part(job.input);
    // A script named without a directory lies in the working directory, which is searched before
    // this list anyway.
    if (!script_dir.empty()) search.push_back(script_dir);
    search.insert(search.end(), job.include_dirs.begin(), job.include_dirs.end());
    return search;
}

std::vector<std::string> default_preprocessors(const std::string& windres) {
    const std::string dir = platform::directory_part(windres);
    std::string stem = windres.substr(dir.size());
    if (ends_with_folded(stem, ".exe")) stem.erase(stem.size() - 4);
    std::vector<std::string> programs;
    // Seven is the length of "windres": x86_64-w64-mingw32-windres gives x86_64-w64-mingw32-gcc,
    // while a plain windres has no prefix and goes on to gcc.
    if (stem.size() > 7 && ends_with_folded(stem, "windres")) {
        programs.push_back(dir + stem.substr(0, stem.size() - 7) + "gcc");
    }
    if (!dir.empty()) programs.push_back(dir + "gcc");
    programs.push_back("gcc");
    return programs;
}

}  // namespace resweld::adapter

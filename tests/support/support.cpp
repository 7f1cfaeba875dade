#include <algorithm>
#include "support/support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "platform.h"

namespace resweld::test {

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string message_line(std::string text) {
    if (text.empty() || text.back() != '\n') return text + "<no line end>";
    text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

void sandbox::SetUp() {
    std::random_device seed;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string("resweld-") + info->name() + "-" + std::to_string(seed());
    for (char& c : leaf) {
        if (c == '/') c = '_';
    }
    dir = fs::temp_directory_path() / leaf;
    bin = dir / "bin";
    fs::create_directories(bin);
    old_cwd_ = fs::current_path();
    fs::current_path(dir);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    set_env("PATH", bin.string());
    env("DOUBLE_LOG", (dir / "runs.log").string());
}

void sandbox::TearDown() {
    fs::current_path(old_cwd_);
    set_env("PATH", old_path_);
    for (const std::string& name : vars_) unset_env(name);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

void sandbox::env(const std::string& name, const std::string& value) {
    set_env(name, value);
    vars_.push_back(name);
}

void sandbox::install_double(const std::string& name) {
    fs::path source = RESWELD_TEST_DOUBLE;
    fs::copy_file(source, bin / (name + source.extension().string()),
                  fs::copy_options::overwrite_existing);
}

void sandbox::place(const std::string& file, const std::string& text, std::int64_t stamp) const {
    write_file(dir / file, text);
    set_stamp(dir / file, stamp);
}

void let_the_clock_pass(const fs::path& dir) {
    const fs::path probe = dir / "clock.probe";
    write_file(probe, "");
    const std::optional<platform::file_version> first = platform::version_of(probe.string());
    if (!first) throw std::runtime_error("cannot read the state of " + probe.string());
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        write_file(probe, "");
        const std::optional<platform::file_version> now = platform::version_of(probe.string());
        if (now && now->changed > first->changed) break;
    }
    fs::remove(probe);
}

std::vector<std::string> sandbox::runs() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(dir / "runs.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> sandbox::windres_runs() const {
    std::vector<std::string> lines = runs();
    // A windres asked its --version is no compile: the adapter asks
    // llvm-windres 15 and later which clang they would run, and a windres
    // whose try failed what it is.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& line) {
                                   const std::string probe = " [--version]";
                                   return line.size() > probe.size() &&
                                          line.compare(line.size() - probe.size(),
                                                       std::string::npos, probe) == 0 &&
                                          line.find(' ') == line.size() - probe.size();
                                   }),
                lines.end());
    const std::string program = "[--preprocessor=";
    const std::string channel = "] [--preprocessor-arg=--resweld-preprocessor=";
    for (std::string& line : lines) {
        const std::size_t at = line.find(program);
        if (at == std::string::npos) continue;
        const std::size_t middle = line.find(channel, at);
        if (middle == std::string::npos) continue;
        std::size_t end = line.find("] ", middle + channel.size());
        if (end == std::string::npos) continue;
        // On Windows, where cmd.exe would not start the adapter, windres is
        // told to start it without.
        const std::string temp_file = "] [--use-temp-file";
        if (line.compare(end, temp_file.size(), temp_file) == 0) end += temp_file.size();
        line.erase(at, end + 2 - at);
    }
    // "[a.o.resweld-Ab12Cd.o]" (the scratch output, which keeps the
    // extension) is shown as "[a.o]"; any other shape stays.
    const std::regex scratch_output(R"(\[([^\]]*)\.resweld-[A-Za-z0-9]+(\.[^./\]]*)?\])");
    for (std::string& line : lines) {
        std::string shown;
        std::smatch m;
        std::string rest = line;
        while (std::regex_search(rest, m, scratch_output)) {
            const std::string name = m[1].str();
            const std::string extension = m[2].str();
            const std::string own = fs::path(name).extension().string();
            shown += m.prefix().str();
            shown += own == extension ? "[" + name + "]" : m[0].str();
            rest = m.suffix().str();
        }
        line = shown + rest;
    }
    return lines;
}

process_result sandbox::resweld(const std::vector<std::string>& args,
                                const fs::path& stdout_file) const {
    return run_process(RESWELD_TOOL, args, dir, stdout_file);
}

}  // namespace resweld::test

// Stands in for gnatlink, rc, rcl and res2coff in the tests. Installed under
// the name of the program it replaces; what it does is set by environment
// variables that carry that name (e.g. DOUBLE_EXIT_rcl=3):
//   DOUBLE_LOG         file to which one line per run is appended: the name,
//                      then each argument as " [arg]" with \ ] and newlines
//                      escaped, so empty arguments and blanks show
//   DOUBLE_EXIT_name   exit code (default 0), decimal or 0x hex, taken as
//                      unsigned so that Windows codes like 0xC0000005 fit
//   DOUBLE_CRASH_name  end by abort() instead
//   DOUBLE_SAY_name    a line to print on standard output
//   DOUBLE_NOWRITE_name  do not write the output file
//   DOUBLE_WIDE_LOG    (Windows) file to which the wide command line is
//                      appended as UTF-8, one line per run: what the child
//                      got before any code page could change it
//   DOUBLE_SIGNALS_name  print the SigBlk: and SigIgn: lines of
//                      /proc/self/status: the signals it was started with
//                      blocked and ignored
//   DOUBLE_STDERR_name  write this many bytes to standard error
//   DOUBLE_OUTPUT_name  the bytes to write as the output file (default
//                      "name output" and a line end)
//   DOUBLE_REWRITE_name  FILE=TEXT: write TEXT over FILE, as a second
//                      program writing that file would
//   DOUBLE_REPLACE_name  FILE=TEXT: put a new file holding TEXT in FILE's
//                      place, with FILE's modification time
//   DOUBLE_RAISE_name  (POSIX) end by this signal, at its default action
//   DOUBLE_WAIT_name   once ready, write its process id to this file and
//                      wait up to 60 s to be interrupted, then exit 9
//   DOUBLE_TRAP_name   while waiting, catch interrupts as a program that
//                      cleans up does: SIGINT (a console Ctrl-C on Windows)
//                      prints "interrupted", sleeps 1 s and exits 3; SIGTERM
//                      prints "terminated" and exits 5. On Windows "ends"
//                      ends it at Ctrl-C with STATUS_CONTROL_C_EXIT, as
//                      Windows's own handler does (wine's gives 0)
// As a resource tool it writes the file named after "-o" or "-r", or for rc
// the script's name with ".res".
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

const char* setting(const std::string& what, const std::string& name) {
    return std::getenv(("DOUBLE_" + what + "_" + name).c_str());
}

std::string escaped(const std::string& arg) {
    std::string out;
    for (char c : arg) {
        if (c == '\\' || c == ']') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

#ifdef _WIN32
void log_wide_command_line(const char* log) {
    const wchar_t* line = GetCommandLineW();
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line, -1, &text[0], n, nullptr, nullptr);
    text.pop_back();
    std::ofstream out(log, std::ios::binary | std::ios::app);
    out << text << '\n';
}
#endif

void write_output(const std::string& file, const std::string& name) {
    std::ofstream out(file, std::ios::binary);
    const char* bytes = setting("OUTPUT", name);
    out << (bytes ? std::string(bytes) : name + " output\n");
}

// Splits FILE=TEXT.
std::pair<std::string, std::string> file_and_text(const std::string& setting) {
    std::size_t at = setting.find('=');
    return {setting.substr(0, at), at == std::string::npos ? "" : setting.substr(at + 1)};
}

void rewrite(const std::string& setting) {
    auto [file, text] = file_and_text(setting);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

void replace(const std::string& setting) {
    namespace fs = std::filesystem;
    auto [file, text] = file_and_text(setting);
    const std::string fresh = file + ".double";
    std::ofstream(fresh, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(fresh, fs::last_write_time(file));
    fs::rename(fresh, file);
}

#ifdef _WIN32
bool ends_at_ctrl_c = false;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    if (ends_at_ctrl_c) ExitProcess(STATUS_CONTROL_C_EXIT);
    std::printf("interrupted\n");
    std::fflush(stdout);
    Sleep(1000);
    ExitProcess(3);
}

void trap_interrupts(const std::string& how) {
    ends_at_ctrl_c = how == "ends";
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void pause_a_while() { Sleep(100); }

unsigned long process_id() { return GetCurrentProcessId(); }
#else
void on_signal(int sig) {
    if (sig == SIGINT) {
        static const char text[] = "interrupted\n";
        ssize_t ignored = ::write(STDOUT_FILENO, text, sizeof text - 1);
        (void)ignored;
        ::sleep(1);
        ::_exit(3);
    }
    static const char text[] = "terminated\n";
    ssize_t ignored = ::write(STDOUT_FILENO, text, sizeof text - 1);
    (void)ignored;
    ::_exit(5);
}

void trap_interrupts(const std::string&) {
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void pause_a_while() { ::usleep(100000); }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }
#endif

// Written under another name first, so that a reader never sees half of it.
void wait_to_be_interrupted(const std::string& ready_file, const char* trap) {
    if (trap) trap_interrupts(trap);
    {
        std::ofstream out(ready_file + ".part", std::ios::binary);
        out << process_id() << '\n';
    }
    std::filesystem::rename(ready_file + ".part", ready_file);
    for (int i = 0; i < 600; ++i) pause_a_while();
    std::exit(9);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string name = std::filesystem::path(argv[0]).stem().string();

    if (const char* log = std::getenv("DOUBLE_LOG")) {
        std::string line = name;
        for (int i = 1; i < argc; ++i) line += " [" + escaped(argv[i]) + "]";
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << line << '\n';
    }
#ifdef _WIN32
    if (const char* log = std::getenv("DOUBLE_WIDE_LOG")) log_wide_command_line(log);
#endif
    if (const char* say = setting("SAY", name)) {
        std::printf("%s\n", say);
        std::fflush(stdout);
    }
    if (setting("SIGNALS", name)) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) {
                std::printf("%s\n", line.c_str());
            }
        }
        std::fflush(stdout);
    }
    if (const char* bytes = setting("STDERR", name)) {
        std::string noise(std::strtoul(bytes, nullptr, 0), 'e');
        std::fwrite(noise.data(), 1, noise.size(), stderr);
        std::fflush(stderr);
    }
    if (const char* what = setting("REWRITE", name)) rewrite(what);
    if (const char* what = setting("REPLACE", name)) replace(what);
    if (!setting("NOWRITE", name)) {
        for (int i = 1; i + 1 < argc; ++i) {
            std::string flag = argv[i];
            if (flag == "-o" || flag == "-r") write_output(argv[i + 1], name);
        }
        if (name == "rc" && argc == 2) {
            write_output(std::filesystem::path(argv[1]).replace_extension(".res").string(), name);
        }
    }
    if (const char* ready = setting("WAIT", name)) {
        wait_to_be_interrupted(ready, setting("TRAP", name));
    }
    if (setting("CRASH", name)) std::abort();
#ifndef _WIN32
    if (const char* sig = setting("RAISE", name)) {
        ::signal(std::atoi(sig), SIG_DFL);
        ::raise(std::atoi(sig));
    }
#endif
    const char* code = setting("EXIT", name);
    return code ? static_cast<int>(std::strtoul(code, nullptr, 0)) : 0;
}

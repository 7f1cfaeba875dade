#pragma once

// The tool's only window on the operating system. Each service has a POSIX
// and a Windows implementation (posix/, win32/); the build picks
// one. Everything above this header is portable.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "argument_list.h"
#include "compile_record.h"

namespace resweld::platform {

// Whether a backslash separates directories in file names, as "/" does
// everywhere.
#ifdef _WIN32
constexpr bool backslash_separates_directories = true;
#else
constexpr bool backslash_separates_directories = false;
#endif

// Standard output unbuffered, and broken pipes and writes past the
// file-size limit reported as write failures instead of ending the process;
// on POSIX SIGCHLD at its default action, so that children can be waited for.
void init_console();

// Writes all bytes to standard output or fails with device_error. On
// Windows standard output is a text stream, so each "\n" goes out as CR LF.
void write_stdout(std::string_view text);

// Best effort: notices beside the report, and the last resort when
// standard output itself has failed.
void write_stderr(std::string_view text) noexcept;

// Best effort, the bytes as they are: what a child wrote to a file that
// stood for standard error, passed on (on Windows no line end changed, but
// a console is given the characters).
void write_stderr_as_is(std::string_view bytes) noexcept;

// Whether standard error is a terminal that gcc would colour messages on
// of itself (not TERM=dumb). False on Windows, whose console takes gcc's
// colours only from gcc's own handle, never as bytes passed on.
bool standard_error_shows_colour();

// Fails with use_error naming an argument that the start-up code did not
// deliver as typed. Only Windows converts them, from the wide command line
// to the process's code page, and it loses characters only where that code
// page is not UTF-8.
void check_arguments(const argument_list& args);

// Whether `text` reaches unchanged a Windows program that takes its command
// line in the system's ANSI code page (one without a UTF-8 manifest, such
// as GNU windres), and what it starts with that line: its characters all in
// that code page. Always on POSIX, where nothing converts arguments.
bool fits_system_code_page(const std::string& text);

// What became of a child program.
struct spawn_result {
    // Its exit code; negative only when it could not be started (or waited for).
    std::int64_t code = -1;
    // Then why, in the system's own words; empty otherwise.
    std::string reason;
    // The interrupt that ended the child, which the tool passes on to its
    // caller by ending the same way after its report: the signal on POSIX
    // (SIGINT, SIGQUIT, SIGTERM or SIGHUP); SIGINT on Windows for a child
    // ended by Ctrl-C (STATUS_CONTROL_C_EXIT). 0 for any other end.
    int interrupt = 0;
};

// Starts `program` by bare name through the search path with `args` as
// argv[1..], each element reaching the child as one string, and waits for
// it. On POSIX a child ended by a signal gives 128 + the signal number. On
// Windows a batch file found on the path runs through cmd.exe, and an
// argument that cmd.exe would act on fails with use_error before it starts.
// On POSIX the child starts with the signal mask the tool was given and the
// default action for every signal the tool changed, as if run directly.
// While it runs the tool outlives the interrupts that the terminal sends
// the child as well (SIGINT, SIGQUIT; a console Ctrl-C on Windows), and
// passes SIGTERM and SIGHUP on to it, so that the child's end decides.
//
// With `output`, the child's standard output goes to a pipe, and all it
// writes there is appended to `output` as it comes. On POSIX a reader of
// the tool's own standard output that goes away meanwhile (a pipe closed)
// ends the child with SIGTERM: what it writes would reach no one.
spawn_result spawn_and_wait(const std::string& program, const argument_list& args,
                            std::string* output = nullptr);

// While one lives, every program the tool starts, and every program those
// start, inherits a handle that tells when all of them have ended; wait()
// returns then: for a tool that must not end while something it started
// still runs (a preprocessor that windres started, say, when an interrupt
// ended windres). On Linux the tool also takes in, as its own children,
// the programs whose parent ends meanwhile, so that end() reaches them.
// On Windows it waits for nothing: a console's Ctrl-C reaches every
// program on it.
class descendants_watch {
public:
    descendants_watch();
    ~descendants_watch();
    descendants_watch(const descendants_watch&) = delete;
    descendants_watch& operator=(const descendants_watch&) = delete;

    void wait() noexcept;

    // After an interrupt `sig` sent to the tool alone ended the child it
    // was passed on to: `sig` for each program still running that the
    // child started, and those they started, until none runs (on Linux;
    // elsewhere nothing). The terminal's interrupts reach them all anyway.
    void end(int sig) noexcept;

private:
    int ends_[2] = {-1, -1};
};

// The file of the running program, by an absolute name; empty when the
// system cannot tell.
std::string own_program();

// Ends the tool as a child ended by `interrupt` (spawn_result::interrupt),
// so that a shell sees the program it ran was interrupted: by that signal
// with its default action on POSIX, with STATUS_CONTROL_C_EXIT on Windows.
[[noreturn]] void end_by_interrupt(int interrupt);

// Opens `name` read-only (never creating it, never waiting for a writer)
// and returns the last-write time of the open file in whole seconds since
// 1970-01-01 00:00:00 UTC. Empty when there is no such file. Fails with
// use_error when it is no regular file (a directory, a FIFO, a device) or
// is there but cannot be opened (no permission to read it; on Windows held
// open by a program that shares it with no one), and with device_error
// when it opens but its time cannot be read.
std::optional<std::int64_t> file_stamp(const std::string& name);

// What makes two names one file: the device and inode on POSIX, the
// volume serial number and file index on Windows.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const file_identity& other) const {
        return volume == other.volume && index == other.index;
    }
    bool operator<(const file_identity& other) const {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

// The directory part of a file name, up to and including its last
// separator ("/"; on Windows also a backslash and a drive's ":"); empty when the
// name has none.
std::string directory_part(const std::string& name);

// `name` in the directory `dir`, a "/" between them unless `dir` ends in a
// separator already; `name` itself when `dir` is empty.
std::string joined_name(const std::string& dir, const std::string& name);

// The file's own name: what follows directory_part().
std::string file_part(const std::string& name);

// The file's own name less its extension, from its last dot on
// ("/opt/x/RCL.EXE" gives "RCL", "main.ali" "main", ".ali" nothing).
std::string file_stem(const std::string& name);

// Whether a name leads to the same file whatever directory it is taken
// from: "/x" on POSIX; "/x", a backslash first, or "C:..." on Windows.
bool is_absolute(const std::string& name);

// `name` as a name that leads to the same file from any directory: taken
// from the working directory, with "." parts and doubled separators left
// out ("a/./b" is "a/b"; ".." stays, since a link may stand before it).
// On POSIX the working directory is asked once: the tool never changes it.
// On Windows the system's full path name.
std::string absolute_path(const std::string& name);

// The name of the file `name` leads to with every symbolic link followed,
// as a program that finds its own directory sees it; `name` itself when
// that cannot be had (no such file). On Windows `name`.
std::string resolved_path(const std::string& name);

// The name a program that writes `name` writes through its symbolic links:
// each link's target followed in turn (taken from the link's directory when
// relative), up to a name that is no link, which need not exist (a dangling
// link). `name` itself when it is no link, and on Windows.
std::string link_destination(const std::string& name);

// A directory for the tool's scratch files where the one beside a file
// takes none: TMPDIR, else /tmp (on Windows the system's temporary
// directory), with its separator at the end.
std::string temporary_directory();

struct calendar_time {
    std::int64_t year;
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;
    int minute;
    int second;
};

// Splits a stamp into UTC calendar fields; empty when the platform cannot.
std::optional<calendar_time> split_utc(std::int64_t stamp);

// What tells one state of a file from another: which file it is, whether
// it is a regular file (not a directory, a FIFO, a device), its size, its
// last-write time and its change time (of the data or the file's own
// record: a rename, a chmod, a new link, a write that kept the last-write
// time) at the finest grain the system keeps. The times are the system's
// own counts: nanoseconds since 1970 on POSIX, 100-nanosecond units since
// 1601 on Windows.
struct file_version {
    file_identity identity;
    bool regular = false;
    std::uint64_t size = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
};

// Whether two versions are the same but for the change time: what tells a
// file rewritten by another program from one whose bytes it left as they
// were.
bool operator==(const file_version& a, const file_version& b);
bool operator!=(const file_version& a, const file_version& b);

// The version as a compile record keeps it, change time included.
file_state recorded_state(const file_version& version);

// A regular file's bytes digested as they were read, in blocks.
struct file_digest {
    // The file as it was opened.
    file_version version;
    // XXH64 of every byte read.
    std::uint64_t digest = 0;
    // False when the file changed while it was read: the file its name
    // leads to afterwards is another, or in another state (change time
    // included); the digest may then hold bytes of no one state.
    bool steady = false;
};

// Reads all of `name` and digests it. Fails as open_input() does, and with
// device_error when a read fails.
file_digest digest_file(const std::string& name);

// The file as a compile record keeps it: its digest and state now, the
// digest left out when it cannot be read or did not hold still while it
// was. `read`, where given, gets the version that was digested.
recorded_file digested_as_recorded(const std::string& name,
                                   std::optional<file_version>* read = nullptr);

// The same for a file that may not open, in one open: empty when `name`
// does not open as open_input() opens it (no such file, no regular file,
// no permission to read it).
std::optional<recorded_file> opened_as_recorded(const std::string& name,
                                                std::optional<file_version>* read);

// The file system's clock now, in the units of file_version::written: the
// last-write time of a scratch file made beside `name` and removed at
// once, so that a time is held against the file system's clock rather than
// the machine's (a file server's may be ahead or behind). Empty when none
// can be made there (a read-only tree).
std::optional<std::int64_t> file_system_now(const std::string& name);

// The version of the file `name` leads to now, links followed, of any
// kind, without opening it for reading or writing (on Windows opened for
// its attributes only, so that a file open for writing elsewhere is seen
// too); empty when there is no such file or its state cannot be read.
std::optional<file_version> version_of(const std::string& name);

// The identity of the regular file that `name` leads to, links followed;
// empty when there is none, or it is no regular file, or it cannot be
// seen. From version_of().
std::optional<file_identity> identify_file(const std::string& name);

// A file open for reading, closed when destroyed.
class input_file {
public:
    virtual ~input_file() = default;
    // Reads up to `count` bytes; 0 at the end. device_error on failure.
    virtual std::size_t read(char* buffer, std::size_t count) = 0;
    // The open file's version as it was opened.
    virtual file_version version() const = 0;
    // The file's last-write time when it was opened, as file_stamp() gives it.
    virtual std::int64_t stamp() const = 0;
};

// Opens `name` read-only in binary mode, never waiting for a writer:
// name_error when there is no such file, use_error when it cannot be opened
// or is no regular file.
std::unique_ptr<input_file> open_input(const std::string& name);

// A file being written; closed (not committed) when destroyed.
class output_file {
public:
    virtual ~output_file() = default;
    // Writes all bytes or fails with device_error.
    virtual void write(std::string_view bytes) = 0;
    // Ends the file where the writing ended, flushes it to the disk and
    // closes it, or fails with device_error.
    virtual void commit() = 0;
};

// A file created by create_beside, to be put in place of another one.
struct temporary {
    std::string name;
    std::unique_ptr<output_file> file;
};

// Removes the file `name`; nothing when there is none. use_error when it
// is there and cannot be removed.
void remove_file(const std::string& name);

// Creates a new, empty file beside `name`, which need not exist, under a
// name no one can guess, and returns that name; for a program that writes
// its output to a file it is given; `suffix` ends the name (an extension
// that tells the program what to write). name_error or use_error when the
// directory takes no new file.
std::string create_scratch_beside(const std::string& name, const std::string& suffix = "");

// A new, empty file beside `name`, as create_scratch_beside() makes it, for
// the tool's own use: removed when this goes, and by an interrupt that ends
// the tool first (end_by_interrupt() included).
class scratch_file {
public:
    explicit scratch_file(const std::string& beside, const std::string& suffix = "");
    ~scratch_file();
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;

    const std::string& name() const { return name_; }

    // Removes the file and keeps its name for a program that makes it anew,
    // still removed when this goes or an interrupt ends the tool.
    void vacate() { remove_file(name_); }

private:
    std::string name_;
    int slot_ = -1;
};

// A file that the tool and the programs it starts hand each other bytes
// through by name, held in memory where the system allows it: on Linux a
// memfd, named /proc/PID/fd/N while this lives. No directory is written
// then (a file made and removed there costs a compile tens of
// microseconds on ext4), nothing is left behind whatever ends the tool,
// and a program that opens the name to write it (truncating it) writes
// the same file. The tool's own reads and appends of that name
// (open_input(), read_prefix(), append_to_file(), standard_error_to_file)
// go through the descriptor it holds, with no open of /proc. Elsewhere, or
// where /proc does not open it, a scratch_file beside `beside`.
class memory_file {
public:
    explicit memory_file(const std::string& beside);
    ~memory_file();
    memory_file(const memory_file&) = delete;
    memory_file& operator=(const memory_file&) = delete;

    const std::string& name() const { return name_; }
    // Whether it is held in memory, not a file beside `beside`.
    bool in_memory() const { return !on_disk_; }

    // For a program that makes it anew: the scratch file beside `beside`
    // is removed (ext4 writes out at once a file that is cut to length 0
    // and written again), the file in memory is left to be truncated.
    void vacate() {
        if (on_disk_) on_disk_->vacate();
    }

private:
    std::string name_;
    int descriptor_ = -1;
    std::unique_ptr<scratch_file> on_disk_;
};

// The names in the directory `name` ("." and ".." left out), in no set
// order, from list_directory(); empty when it cannot be listed whole.
std::optional<std::vector<std::string>> directory_names(const std::string& name);

// Gives `each` the names in the directory `name` ("." and ".." left out)
// one at a time, in no set order, until it returns false: for a directory
// too large to hold its names. On Windows the names in UTF-8, whatever the
// code page. False when it cannot be listed (nothing given) or when the
// listing fails part way.
bool list_directory(const std::string& name, const std::function<bool(std::string_view)>& each);

// A directory held in memory that the tool may make scratch directories in
// when nothing ties them to a place (links that only the tool's children
// follow): /dev/shm where it is a tmpfs this process may write, empty
// otherwise. On ext4 each directory, link and file made costs a search for
// room, a fifth of a millisecond or more on a large, busy file system; on
// tmpfs a few microseconds.
std::string memory_directory();

// A new, empty directory beside `name`, as scratch_file is a file: removed
// with everything made in it when this goes, and by an interrupt that ends
// the tool first (end_by_interrupt() included).
class scratch_directory {
public:
    explicit scratch_directory(const std::string& beside);
    ~scratch_directory();
    scratch_directory(const scratch_directory&) = delete;
    scratch_directory& operator=(const scratch_directory&) = delete;

    const std::string& name() const { return root_->name; }

    // Makes the directory `within` (a name from this one, "/" between its
    // parts) and those it lies in, where they are not there yet.
    void make_directories(const std::string& within);
    // A symbolic link to `target` named `within`, in a directory that
    // make_directories() made. use_error when it cannot be made.
    void link(const std::string& target, const std::string& within);
    // The name of a file at `within` that a program the tool starts is to
    // make, removed with the directory, and by an interrupt, when it is
    // still there.
    std::string name_for(const std::string& within);

    struct entry {
        std::string name;
        bool directory;
        const entry* older;
    };

private:
    void made(std::string name, bool directory);

    const entry* root_;
    // What was made here, newest first, for an interrupt to remove as it is.
    std::atomic<const entry*> newest_;
    int slot_ = -1;
};

// While one lives, the tool's standard error, which its children inherit,
// goes to the file `name` instead, from its end.
class standard_error_to_file {
public:
    explicit standard_error_to_file(const std::string& name);
    ~standard_error_to_file();
    standard_error_to_file(const standard_error_to_file&) = delete;
    standard_error_to_file& operator=(const standard_error_to_file&) = delete;

private:
    std::intptr_t saved_ = -1;
    std::intptr_t file_ = -1;
};

// Puts a file holding `bytes` at `name` in one step: written to a new file
// beside it, then renamed over it, so that a reader finds the old file or
// the whole new one, never a part. Not flushed to the disk: like the
// compiler's output it describes, such a file need only be whole to its
// readers. Fails as create_scratch_beside() does, and with device_error
// when writing fails. `made`, when given, is the new file, made beside
// `name` before (as scratch_file(name) makes it).
void write_file_at_once(const std::string& name, std::string_view bytes,
                        const scratch_file* made = nullptr);

// `record` written as `name` at once, as above. False, and the file as it
// was, when a name in it cannot stand in a make rule or the file cannot be
// written (a read-only tree): a record only saves later runs work.
bool write_compile_record(const std::string& name, const compile_record& record);

// Renames the file `from` to `to`, which is not there, in one step;
// device_error when the system refuses.
void rename_file(const std::string& from, const std::string& to);

// Writes `bytes` at the end of the existing file `name`: for a scratch file
// of the tool's own, made empty by create_scratch_beside() or scratch_file.
void append_to_file(const std::string& name, std::string_view bytes);

// File operations as an interface, so that tests can make one of them fail
// where a real fault cannot be provoked: the binder-file patcher takes one;
// the adapter and the scan of a record read through disk().
class file_system {
public:
    virtual ~file_system() = default;

    // Opens `name` read-only in binary mode and reads up to `limit` bytes;
    // `version`, when given, gets the version of the file read. name_error
    // when there is no such file, use_error when it cannot be opened or is
    // no regular file, device_error when reading fails. The same on every
    // platform: through open_input().
    virtual std::string read_prefix(const std::string& name, std::size_t limit,
                                    file_version* version = nullptr);

    // The version of `name` now, through platform::version_of().
    virtual std::optional<file_version> version_of(const std::string& name);

    // The file that `name` leads to, symbolic links followed: `name` itself
    // unless it is a link. use_error unless that file may be opened for
    // writing, name_error when there is none.
    virtual std::string writable_target(const std::string& name) = 0;

    // Creates a new file in the directory of `target`, under a name no one
    // can guess, with the permissions of `target` and, where the process
    // may set them, its owner and group (on Windows: its attributes). Until
    // it is put in place or removed, an interrupt removes it before the tool
    // ends. No file when the directory refuses new files for lack of
    // permission, or when the longer name passes the system's limit on
    // names; other failures raise name_error or use_error.
    virtual temporary create_beside(const std::string& target) = 0;

    // Puts the committed temporary `from` in place of `to` in one step,
    // keeping what `to` is (its attributes on Windows). False, with both
    // files as they were, when the system lets no one but the owner of `to`
    // replace it (another user's file in a sticky directory); device_error
    // on other failures.
    virtual bool replace(const std::string& from, const std::string& to) = 0;

    // Removes a temporary that is not to be put in place.
    virtual void remove(const std::string& name) noexcept = 0;

    // Opens the existing file `target` to write over it from its first
    // byte; commit() cuts it where the writing ended.
    virtual std::unique_ptr<output_file> open_in_place(const std::string& target) = 0;
};

// While one of these lives, an interrupt (SIGINT, SIGQUIT, SIGTERM, SIGHUP;
// a console control event on Windows) waits, and ends the tool only when the
// last one goes: for work that must not be left half done.
class interrupt_hold {
public:
    interrupt_hold();
    ~interrupt_hold();
    interrupt_hold(const interrupt_hold&) = delete;
    interrupt_hold& operator=(const interrupt_hold&) = delete;
};

// While one lives, no other holder of one for the same directory (in this
// process or another) goes on: for the compiles into one output at once,
// each of which puts its object and record in place as a pair. Released
// when the process ends, however it ends. Waits for the holder before it;
// where the directory cannot be locked (a file system without locks), it
// holds nothing.
class directory_lock {
public:
    explicit directory_lock(const std::string& directory);
    ~directory_lock();
    directory_lock(const directory_lock&) = delete;
    directory_lock& operator=(const directory_lock&) = delete;

private:
    std::intptr_t handle_ = -1;
};

// The real file system.
file_system& disk();

}  // namespace resweld::platform

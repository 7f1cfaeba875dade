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
// ended windres). On Windows it waits for nothing: a console's Ctrl-C
// reaches every program on it.
class descendants_watch {
public:
    descendants_watch();
    ~descendants_watch();
    descendants_watch(const descendants_watch&) = delete;
    descendants_watch& operator=(const descendants_watch&) = delete;

    void wait() noexcept;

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
// On Windows the system's full path name.
std::string absolute_path(const std::string& name);

// The name of the file `name` leads to with every symbolic link followed,
// as a program that finds its own directory sees it; `name` itself when
// that cannot be had (no such file). On Windows `name`.
std::string resolved_path(const std::string& name);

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
// its output to a file it is given. name_error or use_error when the
// directory takes no new file.
std::string create_scratch_beside(const std::string& name);

// A new, empty file beside `name`, as create_scratch_beside() makes it, for
// the tool's own use: removed when this goes, and by an interrupt that ends
// the tool first (end_by_interrupt() included).
class scratch_file {
public:
    explicit scratch_file(const std::string& beside);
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

// The names in the directory `name` ("." and ".." left out), in no set
// order, from list_directory(); empty when it cannot be listed whole.
std::optional<std::vector<std::string>> directory_names(const std::string& name);

// Gives `each` the names in the directory `name` ("." and ".." left out)
// one at a time, in no set order, until it returns false: for a directory
// too large to hold its names. On Windows the names in UTF-8, whatever the
// code page. False when it cannot be listed (nothing given) or when the
// listing fails part way.
bool list_directory(const std::string& name, const std::function<bool(std::string_view)>& each);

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
// when writing fails.
void write_file_at_once(const std::string& name, std::string_view bytes);

// `record` written as `name` at once, as above. False, and the file as it
// was, when a name in it cannot stand in a make rule or the file cannot be
// written (a read-only tree): a record only saves later runs work.
bool write_compile_record(const std::string& name, const compile_record& record);

// The same for a file that holds `written`, which this process wrote there
// just before: where the new text is as long, only the bytes that differ
// are written, in place. A write cut short leaves a record whose state of
// a file is neither, which the file's bytes then decide.
bool rewrite_compile_record(const std::string& name, std::string_view written,
                            const compile_record& record);

// Renames the file `from` to `to`, which is not there, in one step;
// device_error when the system refuses.
void rename_file(const std::string& from, const std::string& to);

// Writes `bytes` over those of the existing file `name` from `offset` on,
// in place, the length kept: for a record whose new text differs from the
// one just written by a few bytes, which ext4 would otherwise write out at
// once when a new file is renamed over it. Fails with device_error.
void overwrite_in_place(const std::string& name, std::uint64_t offset, std::string_view bytes);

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

// The real file system.
file_system& disk();

}  // namespace resweld::platform

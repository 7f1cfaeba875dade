#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace resweld {

// Every failure the tool raises. Only the driver reports one and picks the
// exit status from it; in the adapter, its main does, and so do the two
// steps after a good compile that end the program with a status of their
// own (finish_compile, answer_depfile_request). The layers below catch one only to undo what they did and pass it on (the
// binder file's write-back), to pass it on under a name that tells more
// (a binder file looked for under two names), to take an optional input
// that cannot be read as absent (a record, a file the scan names, a
// second look-up), or where nothing is left to tell (a notice on standard
// error that cannot be written, a scratch file that cannot be removed).
class failure : public std::runtime_error {
public:
    failure(std::string full_name, const std::string& message)
        : std::runtime_error(message), full_name_(std::move(full_name)) {}

    const std::string& full_name() const noexcept { return full_name_; }
    std::string message() const { return what(); }

private:
    std::string full_name_;
};

// A child program returned a nonzero code (or could not be started).
class run_error : public failure {
public:
    // `interrupt`: the platform's spawn_result::interrupt, carried to the
    // driver, which ends the tool the same way after the report.
    explicit run_error(std::int32_t code, int interrupt = 0)
        : failure("RESWELD.RUN_ERROR", "return code= " + std::to_string(code)),
          code_(code), interrupt_(interrupt) {}

    std::int32_t code() const noexcept { return code_; }
    int interrupt() const noexcept { return interrupt_; }

private:
    std::int32_t code_;
    int interrupt_;
};

// A value or size left its fixed range.
class range_error : public failure {
public:
    explicit range_error(const std::string& message)
        : failure("RESWELD.RANGE_ERROR", message) {}
};

// No file of that name at an open or create.
class name_error : public failure {
public:
    explicit name_error(const std::string& message)
        : failure("RESWELD.NAME_ERROR", message) {}
};

// The file exists but cannot be opened or created as asked.
class use_error : public failure {
public:
    explicit use_error(const std::string& message)
        : failure("RESWELD.USE_ERROR", message) {}
};

// A read or write failed.
class device_error : public failure {
public:
    explicit device_error(const std::string& message)
        : failure("RESWELD.DEVICE_ERROR", message) {}
};

// Memory ran out; the driver reports std::bad_alloc as this.
class storage_error : public failure {
public:
    explicit storage_error(const std::string& message)
        : failure("RESWELD.STORAGE_ERROR", message) {}
};

// A file name as messages show it: in double quotes.
std::string quoted(const std::string& name);

// The failure for a file that could not be opened or created to `what`
// ("open for reading", "create", ...): name_error when the name leads to
// no file, use_error when the file is there but refuses. `reason` is the
// system's own text.
[[noreturn]] void throw_open_failure(bool no_such_file, const std::string& name,
                                     const std::string& what, const std::string& reason);

// The use_error for `name`, which is there but no regular file: `kind`
// says what it is ("a directory", "a FIFO", ...).
[[noreturn]] void throw_not_regular(const std::string& name, const std::string& what,
                                    const std::string& kind);

}  // namespace resweld

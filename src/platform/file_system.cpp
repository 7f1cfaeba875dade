#include <set>

#include "directories.h"
#include "platform.h"

#include <algorithm>

#include "read_up_to.h"
#include "signals.h"
#include "failure.h"
#include "xxh64.h"

namespace resweld::platform {

bool operator==(const file_version& a, const file_version& b) {
    return a.identity == b.identity && a.regular == b.regular && a.size == b.size &&
           a.written == b.written;
}

bool operator!=(const file_version& a, const file_version& b) { return !(a == b); }

scratch_file::scratch_file(const std::string& beside, const std::string& suffix) {
    // No interrupt between the file's making and its watch.
    interrupt_hold hold;
    name_ = create_scratch_beside(beside, suffix);
    slot_ = watch_scratch(name_);
}

scratch_file::~scratch_file() {
    try {
        remove_file(name_);
    } catch (const failure&) {
    }
    forget_scratch(slot_);
}

file_state recorded_state(const file_version& version) {
    return {version.size, version.written, version.changed, version.identity.volume,
            version.identity.index};
}

namespace {

// All of the open file `name` digested.
file_digest digest_open(const std::string& name, input_file* file) {
    // Large blocks for few reads, but no more than the file needs.
    constexpr std::uint64_t largest_block = 256 * 1024;
    file_digest result;
    result.version = file->version();
    const std::size_t block =
        static_cast<std::size_t>(std::min(result.version.size + 1, largest_block));
    std::unique_ptr<char[]> buffer(new char[block]);
    xxh64 digest;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = file->read(buffer.get(), block);
        if (n == 0) break;
        digest.update(buffer.get(), n);
        total += n;
        // A short read of all the bytes it had when opened ends it: one
        // that grew or changed meanwhile is in another state afterwards,
        // which the check below finds.
        if (n < block && total == result.version.size) break;
    }
    result.digest = digest.value();
    const std::optional<file_version> after = version_of(name);
    result.steady = after && recorded_state(*after) == recorded_state(result.version);
    return result;
}

}  // namespace

file_digest digest_file(const std::string& name) {
    const std::unique_ptr<input_file> file = open_input(name);
    return digest_open(name, file.get());
}

scratch_directory::scratch_directory(const std::string& beside) {
    auto root = std::make_unique<entry>(entry{std::string(), true, nullptr});
    // No interrupt between the directory's making and its watch.
    interrupt_hold hold;
    root->name = create_directory_beside(beside);
    root_ = root.release();
    newest_.store(root_);
    slot_ = watch_tree(&newest_);
}

scratch_directory::~scratch_directory() {
    for (const entry* e = newest_.load(); e; e = e->older) {
        remove_scratch_entry(e->name, e->directory);
    }
    forget_tree(slot_);
    for (const entry* e = newest_.load(); e;) {
        const entry* older = e->older;
        delete e;
        e = older;
    }
}

// Listed before it is made: an interrupt between the two removes a name
// that is not there, which does no harm.
void scratch_directory::made(std::string name, bool directory) {
    newest_.store(new entry{std::move(name), directory, newest_.load()});
}

void scratch_directory::make_directories(const std::string& within) {
    std::string path = name();
    std::size_t at = 0;
    while (at < within.size()) {
        std::size_t end = within.find('/', at);
        if (end == std::string::npos) end = within.size();
        if (end > at) {
            path += '/';
            path.append(within, at, end - at);
            bool listed = false;
            for (const entry* e = newest_.load(); e && !listed; e = e->older) {
                listed = e->directory && e->name == path;
            }
            if (!listed) {
                made(path, true);
                make_directory(path);
            }
        }
        at = end + 1;
    }
}

void scratch_directory::link(const std::string& target, const std::string& within) {
    const std::string path = name() + "/" + within;
    made(path, false);
    make_symbolic_link(target, path);
}

std::string scratch_directory::name_for(const std::string& within) {
    std::string path = name() + "/" + within;
    made(path, false);
    return path;
}

std::optional<std::vector<std::string>> directory_names(const std::string& name) {
    std::vector<std::string> names;
    const bool whole = list_directory(name, [&](std::string_view n) {
        names.emplace_back(n);
        return true;
    });
    if (!whole) return std::nullopt;
    return names;
}

std::optional<file_identity> identify_file(const std::string& name) {
    const std::optional<file_version> version = version_of(name);
    if (!version || !version->regular) return std::nullopt;
    return version->identity;
}

std::string file_system::read_prefix(const std::string& name, std::size_t limit,
                                     file_version* version) {
    std::unique_ptr<input_file> file = open_input(name);
    if (version) *version = file->version();
    // A first block the file's size, and a byte for its end: a small file
    // costs no large block.
    const std::uint64_t size = file->version().size;
    return read_up_to(
        limit, [&](char* buffer, std::size_t count) { return file->read(buffer, count); },
        static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, read_block)));
}

std::optional<file_version> file_system::version_of(const std::string& name) {
    return platform::version_of(name);
}

recorded_file digested_as_recorded(const std::string& name, std::optional<file_version>* read) {
    recorded_file file{name, std::nullopt, {}};
    try {
        const file_digest d = digest_file(name);
        file.state = recorded_state(d.version);
        if (read) *read = d.version;
        if (d.steady) file.digest = d.digest;
    } catch (const failure&) {
    }
    return file;
}

std::optional<recorded_file> opened_as_recorded(const std::string& name,
                                                std::optional<file_version>* read) {
    std::unique_ptr<input_file> file;
    try {
        file = open_input(name);
    } catch (const failure&) {
        return std::nullopt;
    }
    recorded_file recorded{name, std::nullopt, {}};
    try {
        const file_digest d = digest_open(name, file.get());
        recorded.state = recorded_state(d.version);
        if (read) *read = d.version;
        if (d.steady) recorded.digest = d.digest;
    } catch (const failure&) {
    }
    return recorded;
}

std::optional<std::int64_t> file_system_now(const std::string& name) {
    try {
        const std::string scratch = create_scratch_beside(name);
        const std::optional<file_version> made = version_of(scratch);
        remove_file(scratch);
        if (!made) return std::nullopt;
        return made->written;
    } catch (const failure&) {
        return std::nullopt;
    }
}

namespace {

bool written_at_once(const std::string& name, std::string_view text) {
    try {
        write_file_at_once(name, text);
    } catch (const failure&) {
        return false;
    }
    return true;
}

}  // namespace

bool write_compile_record(const std::string& name, const compile_record& record) {
    const std::optional<std::string> text = format_compile_record(record);
    return text && written_at_once(name, *text);
}

}  // namespace resweld::platform

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include "directories.h"
#include "failure.h"
#include "platform.h"

namespace resweld::platform {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::string memory_directory() {
    // The value statfs(2) gives for tmpfs.
    constexpr long tmpfs_magic = 0x01021994;
    struct statfs fs;
    if (::statfs("/dev/shm", &fs) == 0 && static_cast<long>(fs.f_type) == tmpfs_magic &&
        ::access("/dev/shm", W_OK | X_OK) == 0) {
        return "/dev/shm";
    }
    return {};
}

bool list_directory(const std::string& name, const std::function<bool(std::string_view)>& each) {
    DIR* dir = ::opendir(name.empty() ? "." : name.c_str());
    if (!dir) return false;
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            whole = errno == 0;
            break;
        }
        const std::string_view n = entry->d_name;
        if (n != "." && n != ".." && !each(n)) break;
    }
    ::closedir(dir);
    return whole;
}

std::string create_directory_beside(const std::string& name) {
    std::string scratch = name + ".resweld-XXXXXX";
    if (!::mkdtemp(&scratch[0])) {
        throw_open_failure(errno == ENOENT || errno == ENOTDIR, name, "create a directory beside",
                           reason());
    }
    return scratch;
}

bool make_directory(const std::string& name) {
    if (::mkdir(name.c_str(), 0700) == 0) return true;
    struct stat st;
    if (errno == EEXIST && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    throw use_error("cannot make the directory " + quoted(name) + ": " + reason());
}

void make_symbolic_link(const std::string& target, const std::string& name) {
    if (::symlink(target.c_str(), name.c_str()) != 0) {
        throw use_error("cannot make the link " + quoted(name) + ": " + reason());
    }
}

void remove_scratch_entry(const std::string& name, bool directory) noexcept {
    if (directory) {
        ::rmdir(name.c_str());
    } else {
        ::unlink(name.c_str());
    }
}

}  // namespace resweld::platform

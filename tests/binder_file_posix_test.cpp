// The write-back where POSIX can set it up for real: links, permissions,
// owners, a directory that takes no new file, signals during the write.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "binder_file.h"
#include "failure.h"
#include "support/faulty_disk.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

// The new text is one byte longer than the old, so a file written over in place has to grow.
const std::string old_text = "   pragma Linker_Options (\"hello.rc\");\n";
const std::string new_text = "   pragma Linker_Options (\"hello.rbj\");\n";

class posix_write_back : public test::sandbox {
protected:
    void SetUp() override {
        // Comes first: the lines below need the sandbox's directory. With no hello.rbj there,
        // fix_file has to run rcl before it writes.
        sandbox::SetUp();
        install_double("rcl");
        test::write_file(dir / "hello.rc", "script\n");
        test::write_file(dir / "b~hello.adb", old_text);
    }

    struct stat status_of(const fs::path& file) const {
        // lstat reports on a link itself, not on its target. A failed call is recorded and gives
        // back the zeroed struct; ASSERT_EQ cannot be used in a function that returns a value.
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
        return st;
    }

    std::vector<std::string> files_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        // directory_iterator promises no order, while the expected lists are compared element by
        // element.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(posix_write_back, rewrites_the_file_a_link_leads_to_and_keeps_the_link) {
    fs::create_directory(dir / "gen");
    fs::rename(dir / "b~hello.adb", dir / "gen" / "b~hello.adb");
    // The target is relative to the link's own directory. Renaming a temporary onto this name
    // would replace the link with a plain file and leave the one in gen unchanged, which the
    // checks below would show.
    fs::create_symlink("gen/b~hello.adb", dir / "b~hello.adb");
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "b~hello.adb")));
    EXPECT_EQ(fs::read_symlink(dir / "b~hello.adb"), "gen/b~hello.adb");
    EXPECT_EQ(test::read_file(dir / "gen" / "b~hello.adb"), new_text);
    EXPECT_EQ(files_in(dir / "gen"), std::vector<std::string>{"b~hello.adb"});
}

class kept_mode : public posix_write_back, public ::testing::WithParamInterface<mode_t> {};

TEST_P(kept_mode, the_permission_bits_stay) {
    // chmod is not subject to the umask, but creating a file is: under umask 022 a new file asked
    // for with 0664 gets 0644. A replacement file therefore keeps the mode only if it is set
    // explicitly. The mask 07777 below strips the file type from st_mode.
    ASSERT_EQ(::chmod("b~hello.adb", GetParam()), 0);
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), new_text);
    EXPECT_EQ(status_of(dir / "b~hello.adb").st_mode & 07777, GetParam());
}

INSTANTIATE_TEST_SUITE_P(modes, kept_mode, ::testing::Values(0600, 0664, 0640, 0755));

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

TEST_F(posix_write_back, owner_and_group_stay_where_the_tool_may_set_them) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    // Numeric ids need no account of that name. A file newly created by root would belong to root,
    // so the ids survive a replacement only if they are carried over.
    ASSERT_EQ(::chown("b~hello.adb", nobody, nogroup), 0);
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), new_text);
    struct stat st = status_of(dir / "b~hello.adb");
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nogroup);
}

// The binder file may be written, its directory takes no new file: the
// tool writes over the file, which stays the same file.
TEST_F(posix_write_back, a_directory_without_write_permission_gets_the_file_written_in_place) {
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    test::write_file(folder / "b~hello.adb", old_text);
    test::write_file(folder / "hello.rc", "script\n");
    test::write_file(folder / "hello.rbj", "object\n");  // fresh: no tool has to write here
    // Stamped after the writes, which set the time themselves. The object is ten seconds newer
    // than its script, so it counts as up to date.
    test::set_stamp(folder / "hello.rc", 1700000000);
    test::set_stamp(folder / "hello.rbj", 1700000010);
    ASSERT_EQ(::chmod((folder / "b~hello.adb").c_str(), 0640), 0);
    const bool as_root = ::geteuid() == 0;
    // Root writes wherever it likes; an unprivileged owner of the file
    // meets the directory's permissions.
    if (as_root) {
        // Only the file changes hands; the folder stays root's. The child, running as nobody, can
        // then write the file as its owner but not create one beside it.
        ASSERT_EQ(::chown((folder / "b~hello.adb").c_str(), nobody, nogroup), 0);
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    // A file renamed into place would bring its own inode, so an equal number afterwards shows
    // that the same file was written over.
    const ino_t inode = status_of(folder / "b~hello.adb").st_ino;

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Giving up root cannot be undone, and chdir holds for the whole process, so both happen in a
    // child. It reports through the pipe, as expectations failing there would not reach the
    // parent's results.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_ends[0]);
        std::string outcome = "done";
        // The group goes first: once the user is nobody, the process may no longer change its
        // group.
        if (as_root && (::setgid(nogroup) != 0 || ::setuid(nobody) != 0)) {
            outcome = "skip: cannot become nobody";
        } else if (::chdir(folder.c_str()) != 0) {
            // A directory above the folder may be closed to nobody; that says nothing about the
            // tool, so it leads to a skip.
            outcome = "skip: nobody cannot reach " + folder.string();
        } else {
            try {
                run_context context;
                fix_file("b~hello.adb", context);
            } catch (const failure& e) {
                outcome = e.full_name() + ": " + e.message();
            }
        }
        (void)!::write(pipe_ends[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    // read returns 0 only when no write end is open any more, so the parent has closed its own
    // copy before this loop; otherwise it would wait forever.
    std::string outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
    ::close(pipe_ends[0]);
    ::waitpid(pid, nullptr, 0);
    // Done before the skip and the checks, so that the folder's entries can be removed again
    // however the test ends.
    if (!as_root) ::chmod(folder.c_str(), 0755);
    if (outcome.rfind("skip:", 0) == 0) GTEST_SKIP() << outcome;

    EXPECT_EQ(outcome, "done");
    EXPECT_EQ(test::read_file(folder / "b~hello.adb"), new_text);
    struct stat st = status_of(folder / "b~hello.adb");
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"b~hello.adb", "hello.rbj", "hello.rc"}));
}

// An interrupt halfway through the write-back, raised for real from within
// the write. The tool ends with the signal either way.
struct interrupt_case {
    int signal;
    bool in_place;
};

void PrintTo(const interrupt_case& c, std::ostream* os) {
    *os << strsignal(c.signal) << (c.in_place ? " in place" : " beside");
}

class interrupted : public posix_write_back,
                    public ::testing::WithParamInterface<interrupt_case> {};

TEST_P(interrupted, leaves_no_temporary_and_a_whole_binder_file) {
    const interrupt_case& c = GetParam();
    // The death test forks, so the sandbox is the same on both sides.
    test::faulty_disk disk(test::faulty_disk::NONE, c.in_place);
    // Called only in the death test's child. KilledBySignal accepts nothing but death by the
    // signal itself, so a handler that cleans up and then calls exit would fail the test.
    disk.midway = [&] { ::raise(c.signal); };
    EXPECT_EXIT(
        {
            run_context context;
            fix_file("b~hello.adb", context, disk);
        },
        ::testing::KilledBySignal(c.signal), "");
    // Beside: the temporary is gone and the old file stays. In place: the
    // interrupt waited until the file was whole.
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), c.in_place ? new_text : old_text);
    // hello.rbj and runs.log are there in both modes: the tool has finished before the write-back
    // starts, and an interrupt does not undo its work.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj",
                                                       "hello.rc", "runs.log"}));
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted,
                         ::testing::Values(interrupt_case{SIGINT, false},
                                           interrupt_case{SIGTERM, false},
                                           interrupt_case{SIGHUP, false},
                                           interrupt_case{SIGINT, true},
                                           interrupt_case{SIGTERM, true}));

}  // namespace
}  // namespace resweld

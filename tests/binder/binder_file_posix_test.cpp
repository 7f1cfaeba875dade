// The write-back where POSIX can set it up for real: links, permissions,
// owners, a directory that takes no new file, a sticky directory, the
// file-size limit, signals during the write.
#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>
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

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

const std::string old_text = "   pragma Linker_Options (\"hello.rc\");\n";
const std::string new_text = "   pragma Linker_Options (\"hello.rbj\");\n";

class posix_write_back : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        install_double("rcl");
        test::write_file(dir / "hello.rc", "script\n");
        test::write_file(dir / "b~hello.adb", old_text);
    }

    struct stat status_of(const fs::path& file) const {
        struct stat st {};
        EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
        return st;
    }

    // dir/locked, holding `binder` as b~hello.adb with an up-to-date
    // hello.rc and hello.rbj (no tool has to write there), in a directory
    // that takes no new file from the one who runs the tool: root writes
    // wherever it likes, so as root the binder file becomes nobody's, who
    // meets the directory's permissions; otherwise the directory is made
    // read-only, and unlock() makes it writable again.
    struct locked_folder {
        fs::path path;
        bool as_root;
        ino_t inode;

        void unlock() const {
            if (!as_root) ::chmod(path.c_str(), 0755);
        }
    };

    locked_folder lock_folder_with(const std::string& binder) const {
        locked_folder folder{dir / "locked", ::geteuid() == 0, 0};
        fs::create_directory(folder.path);
        test::write_file(folder.path / "b~hello.adb", binder);
        test::write_file(folder.path / "hello.rc", "script\n");
        test::write_file(folder.path / "hello.rbj", "object\n");
        test::set_stamp(folder.path / "hello.rc", 1700000000);
        test::set_stamp(folder.path / "hello.rbj", 1700000010);
        if (folder.as_root) {
            EXPECT_EQ(::chown((folder.path / "b~hello.adb").c_str(), nobody, nogroup), 0);
        } else {
            EXPECT_EQ(::chmod(folder.path.c_str(), 0555), 0);
        }
        folder.inode = status_of(folder.path / "b~hello.adb").st_ino;
        return folder;
    }

    std::vector<std::string> files_in(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the built tool in `folder` under bash, with `ulimit -f blocks`
    // (of 1,024 bytes) unless `blocks` is 0, and as the user `uid` (group
    // the same number) through setpriv unless that is 0.
    test::process_result tool_in(const fs::path& folder, const std::vector<std::string>& args,
                                 int blocks, uid_t uid = 0) const {
        const std::string limit = blocks ? "ulimit -f " + std::to_string(blocks) + " && " : "";
        std::vector<std::string> command{"-c", limit + "exec \"$0\" \"$@\"", RESWELD_TOOL};
        command.insert(command.end(), args.begin(), args.end());
        if (uid == 0) return test::run_process("/bin/bash", command, folder);
        const std::string id = std::to_string(uid);
        command.insert(command.begin(), {"--reuid=" + id, "--regid=" + id, "--clear-groups",
                                         "/bin/bash"});
        return test::run_process("/usr/bin/setpriv", command, folder);
    }
};

// A binder file of 40 KiB: its patched text passes a limit of 40 blocks
// by the one byte that ".rc" becoming ".rbj" adds.
std::string binder_of_40_kib() {
    const std::string head = "   --   hello.rc\n";
    return head + std::string(40 * 1024 - head.size(), '-');
}

TEST_F(posix_write_back, rewrites_the_file_a_link_leads_to_and_keeps_the_link) {
    fs::create_directory(dir / "gen");
    fs::rename(dir / "b~hello.adb", dir / "gen" / "b~hello.adb");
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
    ASSERT_EQ(::chmod("b~hello.adb", GetParam()), 0);
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), new_text);
    EXPECT_EQ(status_of(dir / "b~hello.adb").st_mode & 07777, GetParam());
}

INSTANTIATE_TEST_SUITE_P(modes, kept_mode, ::testing::Values(0600, 0664, 0640, 0755));

// A user with no name and no files, as a second unprivileged user.
constexpr uid_t stranger = 23456;

TEST_F(posix_write_back, owner_and_group_stay_where_the_tool_may_set_them) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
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
    const locked_folder locked = lock_folder_with(old_text);
    const fs::path& folder = locked.path;
    const bool as_root = locked.as_root;
    const ino_t inode = locked.inode;
    ASSERT_EQ(::chmod((folder / "b~hello.adb").c_str(), 0640), 0);

    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipe_ends[0]);
        std::string outcome = "done";
        if (as_root && (::setgid(nogroup) != 0 || ::setuid(nobody) != 0)) {
            outcome = "skip: cannot become nobody";
        } else if (::chdir(folder.c_str()) != 0) {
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
    std::string outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
    ::close(pipe_ends[0]);
    ::waitpid(pid, nullptr, 0);
    locked.unlock();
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
    disk.midway = [&] { ::raise(c.signal); };
    EXPECT_EXIT(
        {
            // No core file from SIGQUIT among the files checked below.
            struct rlimit no_core = {};
            setrlimit(RLIMIT_CORE, &no_core);
            run_context context;
            fix_file("b~hello.adb", context, disk);
        },
        ::testing::KilledBySignal(c.signal), "");
    // Beside: the temporary is gone and the old file stays. In place: the
    // interrupt waited until the file was whole.
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), c.in_place ? new_text : old_text);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d",
                                                       "hello.rc", "runs.log"}));
}

INSTANTIATE_TEST_SUITE_P(signals, interrupted,
                         ::testing::Values(interrupt_case{SIGINT, false},
                                           interrupt_case{SIGQUIT, false},
                                           interrupt_case{SIGTERM, false},
                                           interrupt_case{SIGHUP, false},
                                           interrupt_case{SIGINT, true},
                                           interrupt_case{SIGQUIT, true},
                                           interrupt_case{SIGTERM, true}));

// Past the file-size limit a write fails (SIGXFSZ would kill the tool
// mid-write): the temporary goes, the binder file stays, and the report
// says why.
TEST_F(posix_write_back, a_write_past_the_file_size_limit_leaves_no_temporary) {
    install_double("gnatlink");
    test::write_file(dir / "hello.ali", "U hello%b\n");
    const std::string old_binder = binder_of_40_kib();
    test::write_file(dir / "b~hello.adb", old_binder);
    test::process_result r = tool_in(dir, {"hello.ali"}, 40);
    EXPECT_EQ(r.status, 1);
    // The temporary's name is random: its six characters are left out.
    const std::string start = "rcl -i hello.rc -o hello.rbj\nErr:Exception name: "
                              "RESWELD.DEVICE_ERROR\r\nMessage: cannot write "
                              "\"b~hello.adb.resweld-";
    const std::string end = "\": " + std::string(strerror(EFBIG)) + "\r\n\n";
    ASSERT_EQ(r.out.size(), start.size() + 6 + end.size()) << r.out;
    EXPECT_EQ(r.out.substr(0, start.size()) + r.out.substr(start.size() + 6), start + end);
    EXPECT_TRUE(test::read_file(dir / "b~hello.adb") == old_binder);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"bin", "b~hello.adb", "hello.ali",
                                                       "hello.rbj", "hello.rbj.d", "hello.rc", "runs.log"}));
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
}

// Written in place, the file cut at the limit gets its old text back.
TEST_F(posix_write_back, a_write_in_place_past_the_file_size_limit_puts_the_old_text_back) {
    install_double("gnatlink");
    const std::string old_binder = binder_of_40_kib();
    fs::create_directory(dir / "locked");
    test::write_file(dir / "locked" / "hello.ali", "U hello%b\n");
    const locked_folder locked = lock_folder_with(old_binder);
    const fs::path& folder = locked.path;
    const ino_t inode = locked.inode;
    test::process_result r = tool_in(folder, {"hello.ali"}, 40, locked.as_root ? nobody : 0);
    locked.unlock();

    EXPECT_EQ(r.out, "Err:Exception name: RESWELD.DEVICE_ERROR\r\nMessage: cannot write "
                     "\"b~hello.adb\": " + std::string(strerror(EFBIG)) + "\r\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(test::read_file(folder / "b~hello.adb") == old_binder);
    EXPECT_EQ(status_of(folder / "b~hello.adb").st_ino, inode);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"b~hello.adb", "hello.ali", "hello.rbj",
                                                          "hello.rc"}));
    EXPECT_TRUE(runs().empty());
}

// Written in place, a file longer than the limit: the write stops at the
// limit, and so does the write that puts the old text back, which makes the
// file whole again since nothing past the limit was touched. The report
// says only what failed.
TEST_F(posix_write_back, a_file_longer_than_the_file_size_limit_is_left_as_it_was_and_said_so) {
    install_double("gnatlink");
    const std::string old_binder = binder_of_40_kib();
    fs::create_directory(dir / "locked");
    test::write_file(dir / "locked" / "hello.ali", "U hello%b\n");
    const locked_folder locked = lock_folder_with(old_binder);
    test::process_result r = tool_in(locked.path, {"hello.ali"}, 20, locked.as_root ? nobody : 0);
    locked.unlock();

    EXPECT_EQ(r.out, "Err:Exception name: RESWELD.DEVICE_ERROR\r\nMessage: cannot write "
                     "\"b~hello.adb\": " + std::string(strerror(EFBIG)) + "\r\n\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(test::read_file(locked.path / "b~hello.adb") == old_binder);
    EXPECT_EQ(status_of(locked.path / "b~hello.adb").st_ino, locked.inode);
    EXPECT_TRUE(runs().empty());
}

// A shared sticky directory holds another user's binder file that anyone
// may write: only its owner may replace it, so the tool writes it over.
TEST_F(posix_write_back, another_users_file_in_a_sticky_directory_is_written_in_place) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may make files of two other users";
    install_double("gnatlink");
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    test::write_file(shared / "hello.ali", "U hello%b\n");
    test::write_file(shared / "hello.rc", "script\n");
    test::write_file(shared / "b~hello.adb", old_text);
    ASSERT_EQ(::chown((shared / "b~hello.adb").c_str(), nobody, nogroup), 0);
    ASSERT_EQ(::chmod((shared / "b~hello.adb").c_str(), 0666), 0);
    test::write_file(dir / "runs.log", "");  // for the doubles, run as the stranger
    ASSERT_EQ(::chmod((dir / "runs.log").c_str(), 0666), 0);
    const ino_t inode = status_of(shared / "b~hello.adb").st_ino;

    test::process_result r = tool_in(shared, {"hello.ali"}, 0, stranger);
    EXPECT_EQ(r.out, "rcl -i hello.rc -o hello.rbj\ngnatlink hello.ali\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::read_file(shared / "b~hello.adb"), new_text);
    struct stat st = status_of(shared / "b~hello.adb");
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(files_in(shared), (std::vector<std::string>{"b~hello.adb", "hello.ali", "hello.rbj", "hello.rbj.d",
                                                          "hello.rc"}));
}

}  // namespace
}  // namespace resweld

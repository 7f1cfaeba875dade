// The file services on Windows, where their failures can be set up for
// real: which failure each open gives, and the write-back steps.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "binder_file.h"
#include "platform.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

// Gives the tests one file that can be read but not written and one directory, the two things that
// exist and still must be refused. Tests that need a further locked file call lock() after writing
// it.
class windows_files : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        test::write_file(dir / "locked.txt", "locked\n");
        lock("locked.txt");
        fs::create_directory(dir / "folder");
    }

    void TearDown() override {
        // Closed first, because Windows will not remove a file while a handle that does not share
        // deletion is open on it.
        for (HANDLE handle : locks_) CloseHandle(handle);
        sandbox::TearDown();
    }

    // Holds `name` open as another program would that lets others read it
    // but not write it. (A read-only attribute would do on Windows, but
    // not under wine run as root.)
    void lock(const std::string& name) {
        // Sharing only reads makes a later open for writing fail with a sharing violation, while
        // opens that just read still succeed.
        HANDLE handle = CreateFileA((dir / name).string().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A failed open leaves lock() here, so no invalid handle reaches TearDown.
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        locks_.push_back(handle);
    }

    platform::file_system& files = platform::disk();

private:
    std::vector<HANDLE> locks_;
};

// The failure's message names the file.
template <typename kind, typename call>
void expect_failure(call&& operation, const std::string& name) {
    // Three outcomes are told apart: no exception, a failure of the wrong kind, and the expected
    // kind, whose message must hold the name in quotes. An exception that is not a failure passes
    // through to Google Test.
    try {
        operation();
        ADD_FAILURE() << "no failure for " << name;
    } catch (const kind& e) {
        EXPECT_NE(e.message().find("\"" + name + "\""), std::string::npos) << e.message();
    } catch (const failure& e) {
        ADD_FAILURE() << name << ": " << e.full_name() << ": " << e.message();
    }
}

// A name that leads to nothing, by a missing file or a missing directory, is a name_error;
// something that exists but cannot be used as asked is a use_error.
TEST_F(windows_files, opens_fail_as_name_or_use_errors_naming_the_file) {
    expect_failure<name_error>([&] { files.read_prefix("absent.txt", 10); }, "absent.txt");
    expect_failure<name_error>([&] { files.read_prefix("no\\dir.txt", 10); }, "no\\dir.txt");
    expect_failure<use_error>([&] { files.read_prefix("folder", 10); }, "folder");
    expect_failure<use_error>([&] { platform::file_stamp("folder"); }, "folder");
    expect_failure<name_error>([&] { files.writable_target("absent.txt"); }, "absent.txt");
    expect_failure<use_error>([&] { files.writable_target("locked.txt"); }, "locked.txt");
    expect_failure<use_error>([&] { files.writable_target("folder"); }, "folder");
    // The directory is what is missing here: a temporary is made next to its target, so it needs
    // the target's directory but not the target.
    expect_failure<name_error>([&] { files.create_beside("no\\new.txt"); }, "no\\new.txt");
    expect_failure<use_error>([&] { files.open_in_place("locked.txt"); }, "locked.txt");
    // Reading still works after the refused attempts to write, and the text is untouched.
    EXPECT_EQ(files.read_prefix("locked.txt", 100), "locked\n");
}

TEST_F(windows_files, devices_are_no_files) {
    // Windows resolves NUL in any directory and reads it as empty, so without a refusal it would
    // pass for an empty file.
    expect_failure<use_error>([&] { files.read_prefix("NUL", 10); }, "NUL");
    expect_failure<use_error>([&] { platform::file_stamp("NUL"); }, "NUL");
}

// The scan and the write-back see a file that another program holds open
// for writing and shares with no one: only its attributes are read.
TEST_F(windows_files, a_file_held_open_for_writing_has_a_version_and_an_identity) {
    test::write_file(dir / "held.txt", "held\n");
    const std::optional<platform::file_version> free = platform::version_of("held.txt");
    ASSERT_TRUE(free);
    // Share mode 0 refuses other opens for reading or writing, as the read_prefix call below
    // confirms.
    HANDLE handle = CreateFileA((dir / "held.txt").string().c_str(), GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_THROW(files.read_prefix("held.txt", 10), use_error);
    const std::optional<platform::file_version> held = platform::version_of("held.txt");
    const std::optional<platform::file_identity> identity = platform::identify_file("held.txt");
    // Closed before the assertions, as a failed ASSERT would return from the test with the handle
    // still open.
    CloseHandle(handle);
    // Equal optionals are either both empty or both filled with equal values. The first was
    // asserted to be filled, so this also proves that the held file had a version.
    EXPECT_EQ(held, free);
    ASSERT_TRUE(identity);
    EXPECT_EQ(*identity, free->identity);
    EXPECT_TRUE(free->regular);
    // A directory and a device have a version, but no identity for the scan.
    const std::optional<platform::file_version> folder = platform::version_of("folder");
    ASSERT_TRUE(folder);
    EXPECT_FALSE(folder->regular);
    // Both calls must answer with an empty optional, not an exception.
    EXPECT_FALSE(platform::identify_file("folder"));
    EXPECT_FALSE(platform::identify_file("NUL"));
}

TEST_F(windows_files, reads_at_most_the_limit_and_replaces_in_one_step) {
    test::write_file(dir / "old.txt", "old text\r\n");
    EXPECT_EQ(files.read_prefix("old.txt", 3), "old");
    EXPECT_EQ(files.read_prefix("old.txt", 100), "old text\r\n");
    EXPECT_EQ(files.writable_target("old.txt"), "old.txt");

    platform::temporary temp = files.create_beside("old.txt");
    ASSERT_NE(temp.file, nullptr);
    // Only the start of the name is fixed; what follows the last hyphen is left to create_beside,
    // so the test uses temp.name from here on.
    EXPECT_EQ(temp.name.rfind("old.txt.resweld-", 0), 0u) << temp.name;
    temp.file->write("new\ntext");
    temp.file->commit();
    // The file object has to go before the rename: commit finishes the writing, and the reset
    // makes sure that the test no longer owns an open file under that name.
    temp.file.reset();
    files.replace(temp.name, "old.txt");
    EXPECT_EQ(test::read_file(dir / "old.txt"), "new\ntext");
    EXPECT_FALSE(fs::exists(dir / temp.name));
    // The temporary became old.txt in the first replace, so a second one finds no source.
    EXPECT_THROW(files.replace(temp.name, "old.txt"), device_error);
}

// The old text has 19 bytes and the new one 5. Without the cut, the last 14 would stay behind
// "short". The output object is still alive when the file is read back, so text and length must be
// right once commit returns, not only after destruction.
TEST_F(windows_files, writing_in_place_cuts_the_file_where_the_writing_ended) {
    test::write_file(dir / "old.txt", "a longer old text\r\n");
    std::unique_ptr<platform::output_file> out = files.open_in_place("old.txt");
    out->write("short");
    out->commit();
    EXPECT_EQ(test::read_file(dir / "old.txt"), "short");
}

// Hidden, system and not-indexed are what a user or another tool set on
// purpose; the rewritten binder file keeps them.
TEST_F(windows_files, the_rewritten_binder_file_keeps_its_attributes) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    test::write_file(dir / "b~hello.adb", " hello.rc\n");
    const DWORD attributes =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    // Set after the file is written and before fix_file runs, so the attributes have to survive
    // the rewrite itself.
    ASSERT_TRUE(SetFileAttributesA((dir / "b~hello.adb").string().c_str(), attributes));
    run_context context;
    fix_file("b~hello.adb", context);
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), " hello.rbj\n");
    // The mask compares only the attributes set above, so others that the system adds do not
    // matter.
    EXPECT_EQ(GetFileAttributesA((dir / "b~hello.adb").string().c_str()) & attributes, attributes);
    // Clears hidden and system again before the sandbox is torn down; FILE_ATTRIBUTE_NORMAL counts
    // only when given alone.
    SetFileAttributesA((dir / "b~hello.adb").string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(windows_files, a_binder_file_another_program_holds_is_left_alone_with_status_1) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    test::write_file(dir / "b~hello.adb", " hello.rc\n");
    // The lock comes after the text is in place and before fix_file, which therefore meets it as
    // it would a file held by another program.
    lock("b~hello.adb");
    run_context context;
    EXPECT_THROW(fix_file("b~hello.adb", context), use_error);
    EXPECT_EQ(context.status, 1);
    // The tool has already run when the rewrite is refused, so its call is in the log even though
    // the binder file keeps its old text.
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), " hello.rc\n");
    // The end of a temporary's name is not known here, so every entry is searched for the common
    // part.
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path().filename().string().find(".resweld-"), std::string::npos)
            << entry.path();
    }
}

TEST_F(windows_files, a_linked_binder_file_is_rewritten_where_the_link_leads) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    fs::create_directory(dir / "gen");
    test::write_file(dir / "gen" / "b~hello.adb", " hello.rc\n");
    CreateSymbolicLinkA((dir / "b~hello.adb").string().c_str(),
                        (dir / "gen" / "b~hello.adb").string().c_str(), 0);
    // GetFileAttributesA describes the link itself, not its target, so the reparse flag tells
    // whether a link was really made. INVALID_FILE_ATTRIBUTES has all bits set and must be ruled
    // out first, or a missing file would pass the flag test.
    DWORD attributes = GetFileAttributesA((dir / "b~hello.adb").string().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "no symbolic link could be made here (no privilege, or wine)";
    }
    run_context context;
    fix_file("b~hello.adb", context);
    // Renaming a temporary onto the link's name would have left a plain file here and the old text
    // in gen. The link must survive and the target must change.
    EXPECT_TRUE(GetFileAttributesA((dir / "b~hello.adb").string().c_str()) &
                FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(test::read_file(dir / "gen" / "b~hello.adb"), " hello.rbj\n");
}

// A console control event halfway through the write-back, in a process
// with a console of its own, since the event goes to every process on it.
class console_event : public test::sandbox, public ::testing::WithParamInterface<bool> {};

// Runs both ways of writing back. Beside the file, the event ends the child while only the
// temporary is half written, so the old text stays. In place, the file itself is being written, so
// the new text must be complete before the process ends.
TEST_P(console_event, leaves_no_temporary_and_a_whole_binder_file) {
    const bool in_place = GetParam();
    const std::string old_text = " hello.rc\n";
    test::write_file(dir / "b~hello.adb", old_text);
    test::write_file(dir / "hello.rc", "script\n");
    test::write_file(dir / "hello.rbj", "object\n");  // fresh: no tool runs
    // The object is stamped ten seconds later than its script, so the order does not depend on how
    // fast the two files were written.
    test::set_stamp(dir / "hello.rc", 1700000000);
    test::set_stamp(dir / "hello.rbj", 1700000010);

    // The quotes keep a blank in the child's path from splitting it.
    std::string line = std::string("\"") + RESWELD_INTERRUPT_CHILD + "\"" +
                       (in_place ? " in_place" : "");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // With no application name, the program is taken from the command line, which must be a
    // writable buffer, hence &line[0]. The child starts in the sandbox because it opens
    // b~hello.adb by its bare name.
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                               nullptr, dir.string().c_str(), &startup, &child));
    CloseHandle(child.hThread);
    // The child sleeps for at most 40 seconds in all, 20 midway and 20 at the end, so 60 seconds
    // let even an uninterrupted child finish and be judged by its exit code.
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);

    // The child returns 2 if fix_file throws and 0 if no event ends it, so this code proves that
    // the interruption took place.
    EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), in_place ? " hello.rbj\n" : old_text);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order. Sorting goes by character code, which puts bin
    // before b~hello.adb, as i comes before the tilde.
    std::sort(names.begin(), names.end());
    // The complete list is compared, so a leftover temporary fails the test whatever its name.
    EXPECT_EQ(names, (std::vector<std::string>{"bin", "b~hello.adb", "hello.rbj", "hello.rbj.d",
                                               "hello.rc"}));
}

// False is the run with a temporary beside the file, true the one that writes in place.
INSTANTIATE_TEST_SUITE_P(write_back, console_event, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "in_place" : "beside"; });

}  // namespace
}  // namespace resweld

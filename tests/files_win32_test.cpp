// The file services on Windows, where their failures can be set up for
// real: which failure each open gives, and the write-back steps.
#include <windows.h>

#include <string>
#include <vector>

#include "binder_file.h"
#include "platform.h"
#include "failure.h"
#include "support/support.h"

namespace resweld {
namespace {

namespace fs = test::fs;

class windows_files : public test::sandbox {
protected:
    void SetUp() override {
        sandbox::SetUp();
        test::write_file(dir / "locked.txt", "locked\n");
        lock("locked.txt");
        fs::create_directory(dir / "folder");
    }

    void TearDown() override {
        for (HANDLE handle : locks_) CloseHandle(handle);
        sandbox::TearDown();
    }

    // Holds `name` open as another program would that lets others read it
    // but not write it. (A read-only attribute would do on Windows, but
    // not under wine run as root.)
    void lock(const std::string& name) {
        HANDLE handle = CreateFileA((dir / name).string().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
    try {
        operation();
        ADD_FAILURE() << "no failure for " << name;
    } catch (const kind& e) {
        EXPECT_NE(e.message().find("\"" + name + "\""), std::string::npos) << e.message();
    } catch (const failure& e) {
        ADD_FAILURE() << name << ": " << e.full_name() << ": " << e.message();
    }
}

TEST_F(windows_files, opens_fail_as_name_or_use_errors_naming_the_file) {
    expect_failure<name_error>([&] { files.read_prefix("absent.txt", 10); }, "absent.txt");
    expect_failure<name_error>([&] { files.read_prefix("no\\dir.txt", 10); }, "no\\dir.txt");
    expect_failure<use_error>([&] { files.read_prefix("folder", 10); }, "folder");
    expect_failure<name_error>([&] { files.check_writable("absent.txt"); }, "absent.txt");
    expect_failure<use_error>([&] { files.check_writable("locked.txt"); }, "locked.txt");
    expect_failure<name_error>([&] { files.create_new("no\\new.txt"); }, "no\\new.txt");
    EXPECT_EQ(files.create_new("locked.txt"), nullptr);
    EXPECT_EQ(files.read_prefix("locked.txt", 100), "locked\n");
}

TEST_F(windows_files, reads_at_most_the_limit_and_replaces_in_one_step) {
    test::write_file(dir / "old.txt", "old text\r\n");
    EXPECT_EQ(files.read_prefix("old.txt", 3), "old");
    EXPECT_EQ(files.read_prefix("old.txt", 100), "old text\r\n");
    files.check_writable("old.txt");

    std::unique_ptr<platform::output_file> out = files.create_new("new.txt");
    ASSERT_NE(out, nullptr);
    out->write("new\ntext");
    out->commit();
    out.reset();
    files.replace("new.txt", "old.txt");
    EXPECT_EQ(test::read_file(dir / "old.txt"), "new\ntext");
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
    EXPECT_THROW(files.replace("new.txt", "old.txt"), device_error);
}

TEST_F(windows_files, a_binder_file_another_program_holds_is_left_alone_with_status_1) {
    install_double("rcl");
    test::write_file(dir / "hello.rc", "script\n");
    test::write_file(dir / "b~hello.adb", " hello.rc\n");
    lock("b~hello.adb");
    run_context context;
    EXPECT_THROW(fix_file("b~hello.adb", context), use_error);
    EXPECT_EQ(context.status, 1);
    EXPECT_EQ(runs(), std::vector<std::string>{"rcl [-i] [hello.rc] [-o] [hello.rbj]"});
    EXPECT_EQ(test::read_file(dir / "b~hello.adb"), " hello.rc\n");
    EXPECT_FALSE(fs::exists(dir / "b~hello.adb.resweld-0"));
}

}  // namespace
}  // namespace resweld

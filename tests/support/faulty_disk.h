#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform.h"
#include "failure.h"

namespace resweld::test {

// Makes one step of the write-back fail, as a full disk or a dying device
// would, or refuses the temporary as a directory without write permission
// does; the real file system does the rest. Only the first file written is
// faulty, so that putting old bytes back can work.
class faulty_disk : public platform::file_system {
public:
    enum step { NONE, READ, WRITE_HALF, COMMIT, REPLACE };
    explicit faulty_disk(step fail, bool refuse_temporary = false)
        : fail_(fail), refuse_temporary_(refuse_temporary) {}

    // Called halfway through the first write.
    std::function<void()> midway;
    // How many files, from the first on, fail at the step.
    int faulty_files = 1;

    std::string read_prefix(const std::string& name, std::size_t limit,
                            platform::file_version* version = nullptr) override {
        if (fail_ == READ) throw device_error("injected read failure");
        return real_.read_prefix(name, limit, version);
    }
    std::optional<platform::file_version> version_of(const std::string& name) override {
        return real_.version_of(name);
    }
    std::string writable_target(const std::string& name) override {
        return real_.writable_target(name);
    }
    platform::temporary create_beside(const std::string& target) override {
        if (refuse_temporary_) return {};
        platform::temporary temp = real_.create_beside(target);
        if (temp.file) temp.file = wrap(std::move(temp.file));
        return temp;
    }
    bool replace(const std::string& from, const std::string& to) override {
        if (fail_ == REPLACE) throw device_error("injected rename failure");
        return real_.replace(from, to);
    }
    void remove(const std::string& name) noexcept override { real_.remove(name); }
    std::unique_ptr<platform::output_file> open_in_place(const std::string& target) override {
        return wrap(real_.open_in_place(target));
    }

private:
    class faulty_file : public platform::output_file {
    public:
        faulty_file(std::unique_ptr<platform::output_file> real, step fail,
                    std::function<void()> midway)
            : real_(std::move(real)), fail_(fail), midway_(std::move(midway)) {}
        void write(std::string_view bytes) override {
            real_->write(bytes.substr(0, bytes.size() / 2));
            if (fail_ == WRITE_HALF) throw device_error("injected write failure");
            if (midway_) midway_();
            real_->write(bytes.substr(bytes.size() / 2));
        }
        void commit() override {
            if (fail_ == COMMIT) throw device_error("injected flush failure");
            real_->commit();
        }

    private:
        std::unique_ptr<platform::output_file> real_;
        step fail_;
        std::function<void()> midway_;
    };

    std::unique_ptr<platform::output_file> wrap(std::unique_ptr<platform::output_file> file) {
        bool faulty = files_made_++ < faulty_files;
        return std::make_unique<faulty_file>(std::move(file), faulty ? fail_ : NONE,
                                             faulty ? midway : nullptr);
    }

    platform::file_system& real_ = platform::disk();
    step fail_;
    bool refuse_temporary_;
    int files_made_ = 0;
};

}  // namespace resweld::test

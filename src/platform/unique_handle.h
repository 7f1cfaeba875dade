#pragma once

// One owner for a system handle (a POSIX descriptor, a Win32 HANDLE):
// closed when the owner goes, unless released first. `Traits` gives the
// invalid value and the close call.

namespace resweld::platform {

template <typename Traits>
class unique_handle {
public:
    using value_type = typename Traits::value_type;

    explicit unique_handle(value_type handle = Traits::invalid()) : handle_(handle) {}
    ~unique_handle() {
        if (valid()) Traits::close(handle_);
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    unique_handle(unique_handle&& other) noexcept : handle_(other.release()) {}
    unique_handle& operator=(unique_handle&& other) noexcept {
        if (this != &other) {
            if (valid()) Traits::close(handle_);
            handle_ = other.release();
        }
        return *this;
    }

    bool valid() const { return handle_ != Traits::invalid(); }
    value_type get() const { return handle_; }
    value_type release() {
        value_type handle = handle_;
        handle_ = Traits::invalid();
        return handle;
    }

private:
    value_type handle_;
};

}  // namespace resweld::platform

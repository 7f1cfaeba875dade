#include "platform.h"
#include "read_up_to.h"

namespace resweld::platform {

std::string file_system::read_prefix(const std::string& name, std::size_t limit) {
    std::unique_ptr<input_file> file = open_input(name);
    return read_up_to(limit, [&](char* buffer, std::size_t count) {
        return file->read(buffer, count);
    });
}

}  // namespace resweld::platform

#pragma once

#include <memory>

#include "1_plan_job.h"
#include "platform.h"

namespace resweld::adapter {

// The job's script as windres can read it. windres reads no UTF-16, which
// Microsoft's resource compiler writes: such a script (with its byte-order
// mark) is copied beside itself as UTF-8, and the job's windres arguments
// name the copy, with the UTF-8 code page and the script's input format
// unless the line chose them. The copy goes when this does.
class readable_script {
public:
    explicit readable_script(compile_job& job);
    ~readable_script();
    readable_script(const readable_script&) = delete;
    readable_script& operator=(const readable_script&) = delete;

private:
    std::unique_ptr<platform::scratch_file> copy_;
};

}  // namespace resweld::adapter

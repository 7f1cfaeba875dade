#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform.h"
#include "compiler_kind.h"
#include "run_context.h"

namespace resweld {

// The binder file is held in a buffer of this many bytes; a larger file is
// refused rather than cut short.
constexpr std::size_t binder_buffer = 100000;

struct patch_result {
    std::string text;
    bool changed = false;
};

// Rewrites every reference to unit.res or unit.rc (the stored bytes folded
// to lower case) so that it names unit.rbj. Before each rewrite it calls
// on_reference with RC_EXE for a ".res" and RCL_EXE for a ".rc" reference.
// The positions examined are fixed by the text's length as given, so the
// bytes that ".rc" rewrites add at the end are never examined. Fails with
// range_error when a rewrite would grow the text past `limit`.
patch_result patch_text(std::string_view text, std::string_view unit, std::size_t limit,
                        const std::function<void(compiler_kind)>& on_reference);

// Patches the binder file `name` in the working directory, bringing the
// resource object up to date through update() for every reference first.
// The file is replaced only when something changed, and then in one step.
// Any failure sets context.status to 1 and goes on unchanged. `ali_file`,
// the file the name came from, is named when the name is empty.
void fix_file(const std::string& name, run_context& context,
              platform::file_system& files = platform::disk(), const std::string& ali_file = {});

}  // namespace resweld

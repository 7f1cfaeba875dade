#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform.h"
#include "resource_kind.h"
#include "run_context.h"

namespace resweld {

// Binder files up to this size are patched whatever their length; a
// longer one is refused before any resource tool runs. The patched text may
// pass it by the bytes that ".rc" rewrites add.
constexpr std::size_t binder_file_cap = 64 * 1024 * 1024;

struct patch_result {
    std::string text;
    bool changed = false;
};

// Called for each reference before it is rewritten: the directory that the
// reference names its script in (empty for the working directory, see
// reference_directory), the unit's name as the reference spells it, and the
// kind of file it names (RES for a ".res", RC for a ".rc" reference).
using reference_handler =
    std::function<void(std::string_view directory, std::string_view spelling, resource_kind)>;

// Rewrites every reference to unit.res or unit.rc (the stored bytes and
// the unit's name both folded to lower case) so that it names unit.rbj,
// calling on_reference first.
// The positions examined are fixed by the text's length as given, so the
// bytes that ".rc" rewrites add at the end are never examined. Time and
// memory are linear in the text's length.
patch_result patch_text(std::string_view text, std::string_view unit,
                        const reference_handler& on_reference);

// Patches the binder file `name` in the working directory, bringing the
// resource object up to date through update() for every reference first;
// when there is no file `name`, patches the file `fallback` instead (unless
// that is empty). The unit name comes from the file patched, and names the
// resource files, unless none of them is there but those a reference's own
// spelling of it names are ("GWenerator.rc" for the unit gwenerator on a
// file system that tells case apart): those are the reference's then. The file is
// replaced only when something changed, and then in one step. Any failure
// sets context.status to 1 and goes on unchanged. `ali_file`, the file the
// name came from, is named when the name is empty.
void fix_file(const std::string& name, const std::string& fallback, run_context& context,
              platform::file_system& files = platform::disk(), const std::string& ali_file = {});

// The same with no fallback.
void fix_file(const std::string& name, run_context& context,
              platform::file_system& files = platform::disk(), const std::string& ali_file = {});

}  // namespace resweld

#include "binder_file.h"

#include "fold.h"
#include "update.h"
#include "failure.h"

namespace resweld {

patch_result patch_text(std::string_view text, std::string_view unit, std::size_t limit,
                        const std::function<void(compiler_kind)>& on_reference) {
    // The text as it stands is `out` (positions 1 to out.size()) followed by
    // the original bytes from `rest` on. Each position is moved into `out`
    // before it is examined, so a rewrite never shifts what follows it.
    const std::size_t n0 = text.size();
    const std::size_t len = unit.size();
    patch_result result;
    std::string& out = result.text;
    out.reserve(n0);
    std::size_t rest = 0;

    for (std::size_t i = len + 2; i + 2 <= n0; ++i) {
        while (out.size() < i) out.push_back(text[rest++]);
        if (out[i - 1] != '.') continue;
        if (!fold_equals(std::string_view(out).substr(i - 1 - len, len), unit)) continue;

        std::string_view after = text.substr(rest);
        if (after.size() >= 3 && fold_equals(after.substr(0, 3), "res")) {
            on_reference(compiler_kind::RC_EXE);
            out += "rbj";
            rest += 3;
            result.changed = true;
        } else if (after.size() >= 2 && fold_equals(after.substr(0, 2), "rc")) {
            on_reference(compiler_kind::RCL_EXE);
            if (out.size() + after.size() + 1 > limit) {
                throw range_error("binder file would grow past " + std::to_string(limit) +
                                  " bytes");
            }
            out += "rbj";
            rest += 2;
            result.changed = true;
        }
    }
    out.append(text.substr(rest));
    return result;
}

namespace {

// The name comes from the ALI file's content; it must never lead outside
// the working directory. Nor may it hold a NUL: the system would take the
// name as cut there and open some other file.
void check_plain_name(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        throw name_error("the binder file name holds a NUL byte after \"" +
                         name.substr(0, name.find('\0')) + "\"; no file can have that name");
    }
    if (name.find_first_of("/\\:") != std::string::npos) {
        throw name_error("binder file name \"" + name +
                         "\" holds a directory separator; it must name a file in the "
                         "working directory");
    }
}

// The directory takes no new file, but the file itself may be written:
// the text goes over the old one. Should that fail, the old bytes go back;
// an interrupt waits until the file is whole again.
void rewrite_in_place(platform::file_system& files, const std::string& target,
                      const std::string& original, const std::string& text) {
    platform::interrupt_hold hold;
    std::unique_ptr<platform::output_file> out = files.open_in_place(target);
    try {
        out->write(text);
        out->commit();
    } catch (const failure& first) {
        out.reset();
        try {
            std::unique_ptr<platform::output_file> back = files.open_in_place(target);
            back->write(original);
            back->commit();
        } catch (const failure& second) {
            throw device_error(first.message() + "; the old text could not be put back: " +
                               second.message());
        }
        throw;
    }
}

// Writes the whole text beside the file the binder file name leads to,
// then puts it in place, so a failure at any point leaves the old binder
// file as it was. A link stays a link; the file keeps its permissions.
void write_back(platform::file_system& files, const std::string& name,
                const std::string& original, const std::string& text) {
    const std::string target = files.writable_target(name);
    platform::temporary temp = files.create_beside(target);
    if (!temp.file) {
        rewrite_in_place(files, target, original, text);
        return;
    }
    try {
        temp.file->write(text);
        temp.file->commit();
        temp.file.reset();
        files.replace(temp.name, target);
    } catch (...) {
        temp.file.reset();
        files.remove(temp.name);
        throw;
    }
}

}  // namespace

void fix_file(const std::string& name, run_context& context, platform::file_system& files) {
    try {
        if (name.empty()) {
            throw name_error("no binder file name: the ALI file could not be read or names no unit");
        }
        check_plain_name(name);
        std::string text = files.read_prefix(name, binder_buffer + 1);
        if (text.size() > binder_buffer) {
            throw range_error("binder file \"" + name + "\" is longer than " +
                              std::to_string(binder_buffer) + " bytes");
        }
        if (name.size() < 6) return;
        const std::string unit = name.substr(2, name.size() - 6);
        patch_result patched = patch_text(text, unit, binder_buffer, [&](compiler_kind chain) {
            update(unit, chain, context);
        });
        if (patched.changed) write_back(files, name, text, patched.text);
    } catch (...) {
        context.status = 1;
        throw;
    }
}

}  // namespace resweld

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

// Writes the whole text beside the binder file, then puts it in place, so
// a failure at any point leaves the old binder file as it was.
void write_back(platform::file_system& files, const std::string& name,
                const std::string& text) {
    files.check_writable(name);
    std::string temp;
    std::unique_ptr<platform::output_file> out;
    for (int attempt = 0; !out; ++attempt) {
        if (attempt == 100) throw use_error("cannot create a temporary file beside \"" + name + "\"");
        temp = name + ".resweld-" + std::to_string(attempt);
        out = files.create_new(temp);
    }
    try {
        out->write(text);
        out->commit();
        out.reset();
        files.replace(temp, name);
    } catch (...) {
        out.reset();
        files.remove(temp);
        throw;
    }
}

}  // namespace

void fix_file(const std::string& name, run_context& context, platform::file_system& files,
              const std::string& ali_file) {
    try {
        if (name.empty()) {
            throw name_error("no binder file name: the ALI file " + quoted(ali_file) +
                             " could not be read or names no unit");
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
        if (patched.changed) write_back(files, name, patched.text);
    } catch (...) {
        context.status = 1;
        throw;
    }
}

}  // namespace resweld

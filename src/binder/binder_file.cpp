#include "binder_file.h"

#include <exception>

#include "fold.h"
#include "option_text.h"
#include "update.h"
#include "failure.h"

namespace resweld {

namespace {

// At most this many bytes can a scan of `text` add: one for each ".rc"
// that a reference may end in.
std::size_t growth_bound(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = text.find('.'); at != std::string_view::npos && at + 2 < text.size();
         at = text.find('.', at + 1)) {
        count += fold_equals(text.substr(at + 1, 2), "rc");
    }
    return count;
}

}  // namespace

patch_result patch_text(std::string_view text, std::string_view unit,
                        const reference_handler& on_reference) {
    // The text as it stands is `out` (positions 1 to out.size()) followed by
    // the original bytes from `rest` on. Each position is moved into `out`
    // before it is examined, so a rewrite never shifts what follows it.
    const std::size_t n0 = text.size();
    const std::size_t len = unit.size();
    // Both sides folded: a binder file named after a main file in capitals
    // (b~Hello.adb, gnatbind's name for Hello.adb) gives the unit's name in
    // those letters.
    const std::string folded_unit = to_string(unit);
    patch_result result;
    std::string& out = result.text;
    // Reserved once, so that the text is never copied while it grows.
    out.reserve(n0 + growth_bound(text));
    // Follows `out` only as far as a reference with a directory needs it,
    // so that the common scan pays nothing for it, and each byte is fed
    // once.
    option_text option;
    std::size_t fed = 0;
    auto directory_of = [&](std::size_t unit_begin) {
        const char before = out[unit_begin - 1];
        if (before != '/' && before != '\\') return std::string_view();
        for (; fed < out.size(); ++fed) option.feed(out[fed], fed);
        return reference_directory(out, option.start(), unit_begin);
    };
    std::size_t rest = 0;

    for (std::size_t i = len + 2; i + 2 <= n0; ++i) {
        while (out.size() < i) out.push_back(text[rest++]);
        if (out[i - 1] != '.') continue;
        const std::size_t unit_begin = i - 1 - len;
        if (!fold_equals(std::string_view(out).substr(unit_begin, len), folded_unit)) continue;

        std::string_view after = text.substr(rest);
        const std::string_view spelling = std::string_view(out).substr(unit_begin, len);
        if (after.size() >= 3 && fold_equals(after.substr(0, 3), "res")) {
            on_reference(directory_of(unit_begin), spelling, resource_kind::RES);
            rest += 3;
        } else if (after.size() >= 2 && fold_equals(after.substr(0, 2), "rc")) {
            on_reference(directory_of(unit_begin), spelling, resource_kind::RC);
            rest += 2;
        } else {
            continue;
        }
        out += "rbj";
        result.changed = true;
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

// Whether the file holds exactly `original`.
bool holds(platform::file_system& files, const std::string& target, const std::string& original) {
    try {
        return files.read_prefix(target, original.size() + 1) == original;
    } catch (const failure&) {
        return false;
    }
}

// The directory takes no new file, but the file itself may be written:
// the text goes over the old one. Should that fail, the old bytes go back;
// an interrupt waits until the file is whole again. Putting them back may
// fail where the first write did and still leave the old text whole (a
// file longer than the file-size limit: both stop at the limit, and the
// bytes beyond it were never touched), so the file itself says which.
void rewrite_in_place(platform::file_system& files, const std::string& target,
                      const std::string& original, const std::string& text) {
    platform::interrupt_hold hold;
    std::unique_ptr<platform::output_file> out = files.open_in_place(target);
    try {
        out->write(text);
        out->commit();
    } catch (const failure& first) {
        const std::exception_ptr first_failure = std::current_exception();
        out.reset();
        try {
            std::unique_ptr<platform::output_file> back = files.open_in_place(target);
            back->write(original);
            back->commit();
        } catch (const failure& second) {
            if (holds(files, target, original)) std::rethrow_exception(first_failure);
            throw device_error(first.message() + "; the old text could not be put back: " +
                               second.message());
        }
        throw;
    }
}

// Another program (a second build in the same directory, an editor) may
// have written the binder file since it was read; its text must not give
// way to a patched copy of the old one.
void check_unchanged(platform::file_system& files, const std::string& name,
                     const std::string& target, const platform::file_version& read) {
    std::optional<platform::file_version> now = files.version_of(target);
    if (!now || *now != read) {
        throw use_error("binder file " + quoted(name) +
                        " was changed by another program during the run; it is left as that "
                        "program left it");
    }
}

// Writes the whole text beside the file the binder file name leads to,
// then puts it in place, so a failure at any point leaves the old binder
// file as it was. A link stays a link; the file keeps its permissions.
void write_back(platform::file_system& files, const std::string& name,
                const platform::file_version& read, const std::string& original,
                const std::string& text) {
    const std::string target = files.writable_target(name);
    platform::temporary temp = files.create_beside(target);
    if (temp.file) {
        try {
            temp.file->write(text);
            temp.file->commit();
            temp.file.reset();
            check_unchanged(files, name, target, read);
            if (files.replace(temp.name, target)) return;
        } catch (...) {
            temp.file.reset();
            files.remove(temp.name);
            throw;
        }
        // Only the file's owner may replace it, but anyone may write it.
        files.remove(temp.name);
    }
    check_unchanged(files, name, target, read);
    rewrite_in_place(files, target, original, text);
}

// The stem of the resource files for a reference in `directory` that
// spells the unit's name as `spelling`: the unit's own name, as on a file
// system that finds names in any case. Where case tells files apart, a
// reference in other letters ("GWenerator.rc" for the unit gwenerator) is
// rewritten to name its own spelling's object, which the linker then
// reads: so when none of the unit's own files is there and one spelt as
// the reference is, the reference's spelling names all three.
std::string resource_base(platform::file_system& files, const std::string& directory,
                          const std::string& unit, std::string_view spelling) {
    const std::string own = directory + unit;
    if (spelling == unit) return own;
    auto any_there = [&](const std::string& base) {
        for (resource_kind kind : {resource_kind::RC, resource_kind::RES, resource_kind::RBJ}) {
            if (files.version_of(base + r_kind_ext(kind))) return true;
        }
        return false;
    };
    const std::string spelt = directory + std::string(spelling);
    return !any_there(own) && any_there(spelt) ? spelt : own;
}

// The binder file's bytes, from `name` or, when there is no file of that
// name, from `fallback`; `found` tells which, `version` the file's state.
std::string read_binder_file(platform::file_system& files, const std::string& name,
                             const std::string& fallback, std::string& found,
                             platform::file_version& version) {
    check_plain_name(name);
    found = name;
    try {
        return files.read_prefix(name, binder_file_cap + 1, &version);
    } catch (const name_error&) {
        if (fallback.empty() || fallback == name) throw;
    }
    check_plain_name(fallback);
    found = fallback;
    try {
        return files.read_prefix(fallback, binder_file_cap + 1, &version);
    } catch (const name_error& e) {
        throw name_error("no binder file " + quoted(name) + " (named after the unit) nor " +
                         quoted(fallback) + " (named after the ALI file); " + e.message());
    }
}

}  // namespace

void fix_file(const std::string& name, const std::string& fallback, run_context& context,
              platform::file_system& files, const std::string& ali_file) {
    try {
        if (name.empty()) {
            const std::string ali = ali_file.empty() ? "" : " " + quoted(ali_file);
            throw name_error("no binder file name: the ALI file" + ali +
                             " could not be read or names no unit");
        }
        std::string found;
        platform::file_version version;
        std::string text = read_binder_file(files, name, fallback, found, version);
        if (text.size() > binder_file_cap) {
            throw range_error("binder file " + quoted(found) + " is longer than " +
                              std::to_string(binder_file_cap) + " bytes");
        }
        if (found.size() < 6) return;
        const std::string unit = found.substr(2, found.size() - 6);
        patch_result patched =
            patch_text(text, unit,
                       [&](std::string_view directory, std::string_view spelling,
                           resource_kind referenced) {
                           update(resource_base(files, std::string(directory), unit, spelling),
                                  referenced, context);
                       });
        // The old text stays: an in-place rewrite puts it back if writing fails.
        if (patched.changed) write_back(files, found, version, text, patched.text);
    } catch (...) {
        context.status = 1;
        throw;
    }
}

void fix_file(const std::string& name, run_context& context, platform::file_system& files,
              const std::string& ali_file) {
    fix_file(name, "", context, files, ali_file);
}

}  // namespace resweld

// Feeds arbitrary texts and unit names to the binder scan. The first byte
// sets the unit name's length (low 5 bits); the unit name and the text
// follow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binder_file.h"
#include "check.h"
#include "platform.h"

namespace {

using resweld::resource_kind;

struct call {
    std::string directory;
    resource_kind chain;
    bool operator==(const call& other) const {
        return directory == other.directory && chain == other.chain;
    }
};

struct outcome {
    std::string text;
    std::vector<call> calls;
};

char lower(char c) {
    const auto b = static_cast<unsigned char>(c);
    const bool upper = (b >= 0x41 && b <= 0x5A) || (b >= 0xC0 && b <= 0xDE && b != 0xD7);
    return upper ? static_cast<char>(b + 0x20) : c;
}

// bytes first..last (counted from 1) folded equal `want`.
bool folded_equal(const std::string& t, long first, long last, const std::string& want) {
    if (last - first + 1 != static_cast<long>(want.size())) return false;
    for (long k = first; k <= last; ++k) {
        if (lower(t[k - 1]) != want[k - first]) return false;
    }
    return true;
}

// Where the option that the byte before `fed` belongs to begins, looked
// for afresh from the start of its line: after "--" and its blanks on a
// comment line, else after the line's last double quote, else at its first
// byte that is not a blank.
std::size_t model_option_start(const std::string& t, std::size_t fed) {
    std::size_t line = 0;
    for (std::size_t k = 0; k < fed; ++k) {
        if (t[k] == '\n' || t[k] == '\0') line = k + 1;
    }
    std::size_t p = line;
    while (p < fed && t[p] == ' ') ++p;
    if (p + 1 < fed && t[p] == '-' && t[p + 1] == '-') {
        std::size_t q = p + 2;
        while (q < fed && t[q] == ' ') ++q;
        return q;
    }
    std::size_t start = p;
    for (std::size_t k = p; k < fed; ++k) {
        if (t[k] == '"') start = k + 1;
    }
    return start;
}

// The directory of a reference whose unit name begins at `unit_begin`.
std::string model_directory(const std::string& t, std::size_t unit_begin, std::size_t fed) {
    const char before = t[unit_begin - 1];
    if (before != '/' && before != '\\') return "";
    const std::size_t start = model_option_start(t, fed);
    if (start >= unit_begin) return "";
    std::string directory = t.substr(start, unit_begin - start);
    if (directory == "./") return "";
    if (resweld::platform::backslash_separates_directories && directory == ".\\") return "";
    return directory;
}

// The scan as the rules put it: positions from 1, each ".rc" rewrite moving
// the whole tail up by one.
outcome model_scan(const std::string& text, const std::string& given_unit) {
    // The unit's name is compared folded, as the text is: b~Hello.adb
    // gives "Hello".
    std::string unit = given_unit;
    for (char& c : unit) c = lower(c);
    outcome o;
    std::string& t = o.text;
    t = text;
    const long len = static_cast<long>(unit.size());
    const long n0 = static_cast<long>(text.size());
    for (long i = len + 2; i <= n0 - 2; ++i) {
        const long n = static_cast<long>(t.size());
        if (t[i - 1] != '.' || !folded_equal(t, i - len, i - 1, unit)) continue;
        const auto unit_begin = static_cast<std::size_t>(i - 1 - len);
        if (i + 3 <= n && folded_equal(t, i + 1, i + 3, "res")) {
            o.calls.push_back({model_directory(t, unit_begin, i), resource_kind::RES});
            t.replace(i, 3, "rbj");
        } else if (folded_equal(t, i + 1, i + 2, "rc")) {
            o.calls.push_back({model_directory(t, unit_begin, i), resource_kind::RC});
            t = t.substr(0, i) + "rbj" + t.substr(i + 2);
        }
    }
    return o;
}

outcome scan(const std::string& text, const std::string& unit) {
    outcome o;
    resweld::patch_result r =
        resweld::patch_text(text, unit, [&](std::string_view directory, std::string_view, resource_kind k) {
            o.calls.push_back({std::string(directory), k});
        });
    FUZZ_CHECK(r.changed == !o.calls.empty());
    o.text = r.text;
    return o;
}

std::size_t insertions(const std::vector<call>& calls) {
    std::size_t k = 0;
    for (const call& c : calls) k += c.chain == resource_kind::RC;
    return k;
}

// Walks input and output side by side: every output byte is an input byte
// copied in order, except at the recorded rewrites, each of which stands
// right after unit + "." as the output has it, inside the examined range,
// and replaces what its kind says with "rbj".
void check_only_references_changed(const std::string& in, const std::string& out,
                                   const std::string& unit,
                                   const std::vector<call>& calls) {
    std::size_t i = 0, o = 0, next = 0;
    const std::size_t len = unit.size();
    while (i < in.size()) {
        if (next < calls.size() && o >= len + 1 && out[o - 1] == '.') {
            const std::string ext = calls[next].chain == resource_kind::RES ? "res" : "rc";
            std::string have = in.substr(i, ext.size());
            for (char& c : have) c = lower(c);
            // "rbj" never folds to "res" or "rc", so a copy cannot explain
            // this spot: it has to be the next rewrite.
            if (have == ext && out.compare(o, 3, "rbj") == 0) {
                std::string before = out.substr(o - 1 - len, len);
                for (char& c : before) c = lower(c);
                std::string folded_unit = unit;
                for (char& c : folded_unit) c = lower(c);
                FUZZ_CHECK(before == folded_unit);
                FUZZ_CHECK(o >= len + 2 && o + 2 <= in.size());  // the full stop's position, from 1
                // The directory stands right before the unit name, within
                // one line, and ends in a separator.
                const std::string& directory = calls[next].directory;
                if (!directory.empty()) {
                    const std::size_t unit_begin = o - 1 - len;
                    FUZZ_CHECK(directory.size() <= unit_begin);
                    FUZZ_CHECK(out.compare(unit_begin - directory.size(), directory.size(),
                                           directory) == 0);
                    FUZZ_CHECK(directory.back() == '/' || directory.back() == '\\');
                    FUZZ_CHECK(directory.find_first_of(std::string("\n\0", 2)) ==
                               std::string::npos);
                }
                i += ext.size();
                o += 3;
                ++next;
                continue;
            }
        }
        FUZZ_CHECK(o < out.size() && out[o] == in[i]);
        ++i;
        ++o;
    }
    FUZZ_CHECK(next == calls.size());
    FUZZ_CHECK(o == out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t len = data[0] & 0x1F;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string unit = rest.substr(0, len);
    const std::string text = rest.substr(unit.size());

    const outcome got = scan(text, unit);
    const outcome want = model_scan(text, unit);
    FUZZ_CHECK(got.text == want.text);
    FUZZ_CHECK(got.calls == want.calls);

    const std::size_t grown = insertions(got.calls);
    FUZZ_CHECK(got.text.size() == text.size() + grown);
    check_only_references_changed(text, got.text, unit, got.calls);

    // Every position the scan examined keeps in the output the bytes it was
    // judged on, so a second scan of that stretch finds nothing. Only the
    // positions the insertions added may hold a reference.
    const outcome again_examined = scan(got.text.substr(0, text.size()), unit);
    FUZZ_CHECK(again_examined.calls.empty());
    const outcome again = scan(got.text, unit);
    FUZZ_CHECK(again.calls.size() <= grown);
    return 0;
}

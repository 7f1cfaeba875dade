// Feeds arbitrary texts and unit names to the binder scan. The first byte
// sets the unit name's length (low 5 bits) and the room a small limit
// leaves for growth (high 3 bits); the unit name and the text follow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binder_file.h"
#include "check.h"
#include "failure.h"

namespace {

using resweld::compiler_kind;

struct outcome {
    std::string text;
    std::vector<compiler_kind> calls;
    bool overflow = false;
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

// The scan as the rules put it: positions from 1, each ".rc" rewrite moving
// the whole tail up by one.
outcome model_scan(const std::string& text, const std::string& unit, std::size_t limit) {
    outcome o;
    std::string& t = o.text;
    t = text;
    const long len = static_cast<long>(unit.size());
    const long n0 = static_cast<long>(text.size());
    for (long i = len + 2; i <= n0 - 2; ++i) {
        const long n = static_cast<long>(t.size());
        if (t[i - 1] != '.' || !folded_equal(t, i - len, i - 1, unit)) continue;
        if (i + 3 <= n && folded_equal(t, i + 1, i + 3, "res")) {
            o.calls.push_back(compiler_kind::RC_EXE);
            t.replace(i, 3, "rbj");
        } else if (folded_equal(t, i + 1, i + 2, "rc")) {
            o.calls.push_back(compiler_kind::RCL_EXE);
            if (static_cast<std::size_t>(n) + 1 > limit) {
                o.overflow = true;
                return o;
            }
            t = t.substr(0, i) + "rbj" + t.substr(i + 2);
        }
    }
    return o;
}

outcome scan(const std::string& text, const std::string& unit, std::size_t limit) {
    outcome o;
    try {
        resweld::patch_result r = resweld::patch_text(
            text, unit, limit, [&](compiler_kind k) { o.calls.push_back(k); });
        FUZZ_CHECK(r.changed == !o.calls.empty());
        o.text = r.text;
    } catch (const resweld::range_error&) {
        o.overflow = true;
    }
    return o;
}

std::size_t insertions(const std::vector<compiler_kind>& calls) {
    std::size_t k = 0;
    for (compiler_kind c : calls) k += c == compiler_kind::RCL_EXE;
    return k;
}

// Walks input and output side by side: every output byte is an input byte
// copied in order, except at the recorded rewrites, each of which stands
// right after unit + "." as the output has it, inside the examined range,
// and replaces what its kind says with "rbj".
void check_only_references_changed(const std::string& in, const std::string& out,
                                   const std::string& unit,
                                   const std::vector<compiler_kind>& calls) {
    std::size_t i = 0, o = 0, next = 0;
    const std::size_t len = unit.size();
    while (i < in.size()) {
        if (next < calls.size() && o >= len + 1 && out[o - 1] == '.') {
            const std::string ext = calls[next] == compiler_kind::RC_EXE ? "res" : "rc";
            std::string have = in.substr(i, ext.size());
            for (char& c : have) c = lower(c);
            // "rbj" never folds to "res" or "rc", so a copy cannot explain
            // this spot: it has to be the next rewrite.
            if (have == ext && out.compare(o, 3, "rbj") == 0) {
                std::string before = out.substr(o - 1 - len, len);
                for (char& c : before) c = lower(c);
                FUZZ_CHECK(before == unit);
                FUZZ_CHECK(o >= len + 2 && o + 2 <= in.size());  // the full stop's position, from 1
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
    const std::size_t room = data[0] >> 5;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string unit = rest.substr(0, len);
    const std::string text = rest.substr(unit.size());
    const std::size_t roomy = text.size() * 2 + 1;

    const outcome got = scan(text, unit, roomy);
    const outcome want = model_scan(text, unit, roomy);
    FUZZ_CHECK(!got.overflow && !want.overflow);
    FUZZ_CHECK(got.text == want.text);
    FUZZ_CHECK(got.calls == want.calls);

    const std::size_t grown = insertions(got.calls);
    FUZZ_CHECK(got.text.size() == text.size() + grown);
    check_only_references_changed(text, got.text, unit, got.calls);

    // Every position the scan examined keeps in the output the bytes it was
    // judged on, so a second scan of that stretch finds nothing. Only the
    // positions the insertions added may hold a reference.
    const outcome again_examined = scan(got.text.substr(0, text.size()), unit, roomy);
    FUZZ_CHECK(again_examined.calls.empty());
    const outcome again = scan(got.text, unit, got.text.size() * 2 + 1);
    FUZZ_CHECK(again.calls.size() <= grown);

    // With little room the scan stops at the insertion that would pass the
    // limit, after that reference's call; with enough room nothing changes.
    const std::size_t limit = text.size() + room;
    const outcome tight = scan(text, unit, limit);
    if (grown <= room) {
        FUZZ_CHECK(!tight.overflow);
        FUZZ_CHECK(tight.text == got.text && tight.calls == got.calls);
        FUZZ_CHECK(tight.text.size() <= limit);
    } else {
        FUZZ_CHECK(tight.overflow);
        FUZZ_CHECK(tight.calls.size() <= got.calls.size());
        FUZZ_CHECK(std::equal(tight.calls.begin(), tight.calls.end(), got.calls.begin()));
        FUZZ_CHECK(!tight.calls.empty() && tight.calls.back() == compiler_kind::RCL_EXE);
        FUZZ_CHECK(insertions(tight.calls) == room + 1);
        const outcome tight_model = model_scan(text, unit, limit);
        FUZZ_CHECK(tight_model.overflow && tight_model.calls == tight.calls);
    }
    return 0;
}

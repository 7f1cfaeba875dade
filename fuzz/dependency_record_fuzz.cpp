// Feeds arbitrary texts to the dependency-record parser and checks it
// against a small model of the rules written apart from it, and formats
// rules made from the input, which must read back as themselves. The first
// byte picks the mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check.h"
#include "dependency_record.h"

namespace {

using resweld::dependency_rule;
using rules = std::vector<dependency_rule>;

bool blank(char c) { return c == ' ' || c == '\t'; }

// ---- The model: one phase at a time over the whole text. ----

// gcc's dependency output writes each "#" as "\\#" whatever stands
// before it; make's rules halve the backslashes before it.
std::optional<rules> model_parse(std::string s, bool gcc) {
    // Line ends first: CR LF becomes LF, any other CR is malformed.
    std::string lf;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 >= s.size() || s[i + 1] != '\n') return std::nullopt;
            continue;
        }
        lf += s[i];
    }
    // Then joins: a backslash before a line end makes one blank; a
    // backslash last of all is malformed.
    std::string joined;
    for (std::size_t i = 0; i < lf.size(); ++i) {
        if (lf[i] == '\\' && i + 1 < lf.size() && lf[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else if (lf[i] == '\\' && i + 1 == lf.size()) {
            return std::nullopt;
        } else {
            joined += lf[i];
        }
    }
    rules out;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('\n', start);
        if (end == std::string::npos) end = joined.size();
        const std::string line = joined.substr(start, end - start);
        start = end + 1;
        // Each character, with whether an escape made it part of a name:
        // the line is cut into pieces first ("$$", a run of backslashes with
        // the character after it, any other character), then each piece is
        // read on its own, and an unescaped "#" ends the line.
        std::vector<std::pair<char, bool>> chars;
        std::size_t i = 0;
        while (i < line.size()) {
            if (line.compare(i, 2, "$$") == 0) {
                chars.push_back({'$', false});
                i += 2;
                continue;
            }
            std::size_t k = 0;
            while (i + k < line.size() && line[i + k] == '\\') ++k;
            const char after = i + k < line.size() ? line[i + k] : '\0';
            if (k == 0) {
                if (after == '#') break;
                chars.push_back({after, false});
                ++i;
                continue;
            }
            const bool special = blank(after) || after == '#';
            if (after == '#' && gcc) {
                chars.insert(chars.end(), k - 1, {'\\', false});
                chars.push_back({after, true});
                i += k + 1;
            } else if (special && k % 2 == 1) {
                chars.insert(chars.end(), k / 2, {'\\', false});
                chars.push_back({after, true});
                i += k + 1;
            } else if (after == '#') {
                chars.insert(chars.end(), k / 2, {'\\', false});
                i += k;
                break;
            } else {
                chars.insert(chars.end(), k, {'\\', false});
                i += k;
            }
        }
        bool all_blank = true;
        for (const auto& [c, escaped] : chars) all_blank = all_blank && !escaped && blank(c);
        if (all_blank) continue;
        std::size_t colon = 0;
        while (colon < chars.size() &&
               !(chars[colon].first == ':' && !chars[colon].second &&
                 (colon + 1 == chars.size() ||
                  (blank(chars[colon + 1].first) && !chars[colon + 1].second)))) {
            ++colon;
        }
        if (colon == chars.size()) return std::nullopt;
        std::size_t first = 0, last = colon;
        while (first < last && blank(chars[first].first) && !chars[first].second) ++first;
        while (last > first && blank(chars[last - 1].first) && !chars[last - 1].second) --last;
        dependency_rule rule;
        for (std::size_t i = first; i < last; ++i) rule.target += chars[i].first;
        if (rule.target.empty()) return std::nullopt;
        std::string word;
        bool in_word = false;
        for (std::size_t i = colon + 1; i < chars.size(); ++i) {
            if (blank(chars[i].first) && !chars[i].second) {
                if (in_word) rule.prerequisites.push_back(word);
                word.clear();
                in_word = false;
            } else {
                word += chars[i].first;
                in_word = true;
            }
        }
        if (in_word) rule.prerequisites.push_back(word);
        out.push_back(rule);
    }
    return out;
}

std::optional<rules> parse_exact(const std::uint8_t* data, std::size_t size,
                                 resweld::rule_syntax syntax) {
    // A buffer of exactly the input's size: a read past it is an error.
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    for (std::size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
    return resweld::parse_dependency_rules(std::string_view(copy.get(), size), syntax);
}

// A rule cut from the input at 0xFF bytes: the target, then each
// prerequisite. Whatever is formatted must read back as the rule.
void check_round_trip(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            names.emplace_back();
        } else {
            names.back() += static_cast<char>(data[i]);
        }
    }
    const dependency_rule rule{names[0], {names.begin() + 1, names.end()}};
    const std::optional<std::string> line = resweld::format_dependency_rule(rule);
    if (!line) return;
    FUZZ_CHECK(!line->empty() && line->back() == '\n');
    FUZZ_CHECK(line->find('\n') == line->size() - 1);
    const std::optional<rules> back = resweld::parse_dependency_rules(*line);
    FUZZ_CHECK(back && *back == rules{rule});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 1) {
        check_round_trip(data, size);
        return 0;
    }
    const bool gcc = mode == 2;
    const std::optional<rules> got =
        parse_exact(data, size, gcc ? resweld::rule_syntax::GCC : resweld::rule_syntax::MAKE);
    FUZZ_CHECK(got == model_parse(std::string(reinterpret_cast<const char*>(data), size), gcc));
    if (got) {
        for (const dependency_rule& rule : *got) {
            FUZZ_CHECK(!rule.target.empty());
            for (const std::string& name : rule.prerequisites) FUZZ_CHECK(!name.empty());
        }
    }
    return 0;
}

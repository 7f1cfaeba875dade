#include "compile_record.h"

#include <algorithm>
#include <charconv>

#include "dependency_record.h"
#include "fold.h"

namespace resweld {

namespace {

// The first comment line; the number changes with the format, and a
// record of another number reads as none.
constexpr std::string_view header = "# resweld compile record 2";
constexpr std::string_view unknown = "unknown";
// Right after the header in a record of the scan's; a reader of the same
// number that does not know them reads the record as none.
constexpr std::string_view scanned_line = "# origin scan";
constexpr std::string_view scanned_rc_line = "# origin scan rc";
// A record of the scan's that lists every file a compile reads; a reader
// of the same number that does not know it reads the record as none.
constexpr std::string_view scanned_exact_line = "# origin scan exact";

// Bytes a name keeps as they are; every other one is written %XX. No blank
// (the fields' separator), no backslash (a comment's line join in make),
// no '%' (the escape itself).
bool kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,=@~:").find(static_cast<char>(c)) != std::string_view::npos;
}

const char hex_digits[] = "0123456789ABCDEF";

std::string encoded(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (kept(b)) {
            out += c;
        } else {
            out += '%';
            out += hex_digits[b >> 4];
            out += hex_digits[b & 15];
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only the format function's own spelling reads back, so that one name
// has one text.
std::optional<std::string> decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            if (!kept(c)) return std::nullopt;
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const unsigned char b = static_cast<unsigned char>(high * 16 + low);
        if (kept(b)) return std::nullopt;
        out += static_cast<char>(b);
        i += 2;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::string digest_text(const std::optional<std::uint64_t>& digest) {
    if (!digest) return std::string(unknown);
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) out[15 - i] = digits[(*digest >> (4 * i)) & 15];
    return out;
}

std::string file_line(std::string_view kind, const recorded_file& file) {
    const file_state& s = file.state;
    return "# " + std::string(kind) + " " + digest_text(file.digest) + " " +
           std::to_string(s.size) + " " + std::to_string(s.written) + " " +
           std::to_string(s.changed) + " " + std::to_string(s.volume) + " " +
           std::to_string(s.index) + " " + encoded(file.name) + "\n";
}

// The fields of a comment line, split at single blanks.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = line.find(' ', start);
        out.push_back(line.substr(start, blank - start));
        if (blank == std::string_view::npos) return out;
        start = blank + 1;
    }
}

// Decimal digits only (and a leading '-' for a signed field), the whole
// field, in range.
template <typename Number>
bool read_number(std::string_view text, Number& value) {
    if (text.empty() || text[0] == '+') return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end;
}

bool read_digest(std::string_view text, std::optional<std::uint64_t>& digest) {
    if (text == unknown) {
        digest.reset();
        return true;
    }
    if (text.size() != 16) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        // In small letters, as it is written.
        const int v = c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= '0' && c <= '9' ? c - '0' : -1;
        if (v < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(v);
    }
    digest = value;
    return true;
}

// "# <kind> digest size written changed volume index name", its first two
// fields already checked.
std::optional<recorded_file> read_file_line(const std::vector<std::string_view>& f) {
    if (f.size() != 9) return std::nullopt;
    recorded_file file;
    file_state& s = file.state;
    if (!read_digest(f[2], file.digest) || !read_number(f[3], s.size) ||
        !read_number(f[4], s.written) || !read_number(f[5], s.changed) ||
        !read_number(f[6], s.volume) || !read_number(f[7], s.index)) {
        return std::nullopt;
    }
    std::optional<std::string> name = decoded(f[8]);
    if (!name) return std::nullopt;
    file.name = std::move(*name);
    return file;
}

// Where the comment lines start: the make part ends where the first line
// starts with '#', which no rule's line or joined line does (an escaped
// '#' is "\#"). None when no line does.
std::size_t comment_part_start(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '#') return at;
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return std::string_view::npos;
}

// "# listing directory part [name...]", its first two fields already
// checked.
std::optional<recorded_listing> read_listing_line(const std::vector<std::string_view>& f) {
    if (f.size() < 4) return std::nullopt;
    recorded_listing listing;
    std::optional<std::string> directory = decoded(f[2]);
    std::optional<std::string> part = decoded(f[3]);
    if (!directory || !part) return std::nullopt;
    listing.directory = std::move(*directory);
    listing.part = std::move(*part);
    for (std::size_t i = 4; i < f.size(); ++i) {
        std::optional<std::string> name = decoded(f[i]);
        if (!name) return std::nullopt;
        listing.names.push_back(std::move(*name));
    }
    return listing;
}

// The comment lines into `record`, in the order the format function
// writes them: the header, the scan's origin line if any, the script, the
// output, then the inputs, the places passed over and the listings, each
// kind after those before it. False when a line is out of that order or
// malformed, or the last line has no line end.
bool read_comment_part(std::string_view rest, compile_record& record) {
    enum { HEADER, SCRIPT, OUTPUT, INPUTS, PASSED_OVER, LISTINGS } expected = HEADER;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (expected == HEADER) {
            if (line != header) return false;
            expected = SCRIPT;
            continue;
        }
        if (expected == SCRIPT && record.origin == record_origin::COMPILE &&
            (line == scanned_line || line == scanned_rc_line || line == scanned_exact_line)) {
            record.origin = line == scanned_rc_line ? record_origin::SCAN_RC : record_origin::SCAN;
            record.scan_saw_everything = line == scanned_exact_line;
            continue;
        }
        const std::vector<std::string_view> f = fields(line);
        if (f.size() < 3 || f[0] != "#") return false;
        if (expected == SCRIPT) {
            std::optional<std::string> script = decoded(f[2]);
            if (f[1] != "script" || f.size() != 3 || !script) return false;
            record.script = std::move(*script);
            expected = OUTPUT;
        } else if (expected == OUTPUT) {
            std::optional<recorded_file> output = read_file_line(f);
            if (f[1] != "output" || !output) return false;
            record.output = std::move(*output);
            expected = INPUTS;
        } else if (f[1] == "input" && expected == INPUTS) {
            std::optional<recorded_file> input = read_file_line(f);
            if (!input) return false;
            record.inputs.push_back(std::move(*input));
        } else if (f[1] == "passed-over" && f.size() == 3 && expected <= PASSED_OVER) {
            std::optional<std::string> place = decoded(f[2]);
            if (!place) return false;
            record.passed_over.push_back(std::move(*place));
            expected = PASSED_OVER;
        } else if (f[1] == "listing") {
            std::optional<recorded_listing> listing = read_listing_line(f);
            if (!listing) return false;
            record.listings.push_back(std::move(*listing));
            expected = LISTINGS;
        } else {
            return false;
        }
    }
    return expected >= INPUTS;
}

// The parts of an absolute name, split at either separator, and where
// each part starts.
std::vector<std::size_t> part_starts(const std::string& name) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool separator = name[i] == '/' || name[i] == '\\';
        if (!separator && (i == 0 || name[i - 1] == '/' || name[i - 1] == '\\')) starts.push_back(i);
    }
    return starts;
}

std::string_view part_at(const std::string& name, std::size_t start) {
    std::size_t end = start;
    while (end < name.size() && name[end] != '/' && name[end] != '\\') ++end;
    return std::string_view(name).substr(start, end - start);
}

}  // namespace

compile_record rebased(compile_record record, const std::string& output) {
    const std::string& old_output = record.output.name;
    if (old_output == output) return record;
    const std::vector<std::size_t> old_parts = part_starts(old_output);
    const std::vector<std::size_t> new_parts = part_starts(output);
    std::size_t shared = 0;
    while (shared < old_parts.size() && shared < new_parts.size() &&
           part_at(old_output, old_parts[old_parts.size() - 1 - shared]) ==
               part_at(output, new_parts[new_parts.size() - 1 - shared])) {
        ++shared;
    }
    if (shared == 0) return record;
    // The tops, each up to and with the separator before the shared parts.
    const std::string old_top = old_output.substr(0, old_parts[old_parts.size() - shared]);
    const std::string new_top = output.substr(0, new_parts[new_parts.size() - shared]);
    auto moved = [&](std::string& name) {
        if (name.compare(0, old_top.size(), old_top) == 0) {
            name = new_top + name.substr(old_top.size());
        } else if (old_top.size() > 1 && new_top.size() > 1 &&
                   name == old_top.substr(0, old_top.size() - 1)) {
            // The top itself, as a listing's directory names it.
            name = new_top.substr(0, new_top.size() - 1);
        }
    };
    moved(record.script);
    moved(record.output.name);
    for (recorded_file& input : record.inputs) moved(input.name);
    for (std::string& place : record.passed_over) moved(place);
    for (recorded_listing& listing : record.listings) moved(listing.directory);
    return record;
}

std::vector<std::string> names_in_any_case(const std::vector<std::string>& names,
                                           std::string_view part) {
    std::vector<std::string> out;
    for (const std::string& name : names) {
        if (same_in_any_case(name, part)) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> format_compile_record(const compile_record& record) {
    dependency_rule rule{record.target, {}};
    for (const recorded_file& input : record.inputs) {
        if (input.name.empty()) return std::nullopt;
        rule.prerequisites.push_back(input.name);
    }
    if (record.script.empty() || record.output.name.empty()) return std::nullopt;
    for (const std::string& place : record.passed_over) {
        if (place.empty()) return std::nullopt;
    }
    for (const recorded_listing& listing : record.listings) {
        if (listing.directory.empty() || listing.part.empty()) return std::nullopt;
        for (const std::string& name : listing.names) {
            if (name.empty()) return std::nullopt;
        }
    }
    // Escaped: a target with a blank, a "$" or a "#" reads back whole, and
    // no rule line starts with a "#", which would make it a comment.
    std::optional<std::string> text = format_dependency_rule(rule, target_writing::ESCAPED);
    if (!text) return std::nullopt;
    *text += std::string(header) + "\n";
    if (record.origin == record_origin::SCAN) {
        *text += std::string(record.scan_saw_everything ? scanned_exact_line : scanned_line) + "\n";
    }
    if (record.origin == record_origin::SCAN_RC) *text += std::string(scanned_rc_line) + "\n";
    *text += "# script " + encoded(record.script) + "\n";
    *text += file_line("output", record.output);
    for (const recorded_file& input : record.inputs) *text += file_line("input", input);
    for (const std::string& place : record.passed_over) {
        *text += "# passed-over " + encoded(place) + "\n";
    }
    for (const recorded_listing& listing : record.listings) {
        *text += "# listing " + encoded(listing.directory) + " " + encoded(listing.part);
        for (const std::string& name : listing.names) *text += " " + encoded(name);
        *text += "\n";
    }
    return text;
}

std::optional<compile_record> parse_compile_record(std::string_view text) {
    const std::size_t comments = comment_part_start(text);
    if (comments == std::string_view::npos) return std::nullopt;
    std::optional<std::vector<dependency_rule>> rules =
        parse_dependency_rules(text.substr(0, comments));
    if (!rules || rules->size() != 1) return std::nullopt;
    compile_record record;
    record.target = std::move(rules->front().target);
    if (!read_comment_part(text.substr(comments), record)) return std::nullopt;
    return record;
}

}  // namespace resweld

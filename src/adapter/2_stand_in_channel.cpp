/*
 * Turns a job and the findings that answer it into flat text and back, and the name of the file
 * that carries them into a command-line argument and back. Both texts may stand in one file, the
 * job first and the rest appended. decode_job() refuses a key that is not the job's, so it
 * succeeds only while nothing has been appended, whereas decode_findings() steps over the job's
 * keys to reach its own.
 */
#include "2_stand_in_channel.h"

namespace resweld::adapter {

namespace {

constexpr char hex_digits[] = "0123456789abcdef";

// Lower case only, as hex_digits writes it; anything else gives -1.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Fields as "key\0value\0", so that any name a file system allows passes.
void add(std::string& out, char key, const std::string& value) {
    // The value must hold no NUL itself: it would end there, and the rest would be read as the
    // next field.
    out += key;
    out += '\0';
    out += value;
    out += '\0';
}

// Hands each field to `take` in order and stops at the first that is malformed, cut off before its
// closing NUL, or refused. Fields before that have already been taken, so callers drop their
// half-filled result on false. Empty text is true, which is why each decoder also asks for a field
// that must be there.
template <typename Take>
bool fields(std::string_view text, Take take) {
    while (!text.empty()) {
        if (text.size() < 2 || text[1] != '\0') return false;
        const char key = text[0];
        text.remove_prefix(2);
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos) return false;
        if (!take(key, std::string(text.substr(0, end)))) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

}  // namespace

const char* const preprocessor_switch = "--resweld-preprocessor=";

std::string preprocessor_argument(const std::string& channel) {
    std::string out = preprocessor_switch;
    // Unsigned, so that a byte above 127 does not give a negative index. Each byte becomes two
    // digits, "/t" giving "2f74", which leaves no blank, quote or separator of the name in the
    // argument.
    for (unsigned char c : channel) {
        out += hex_digits[c >> 4];
        out += hex_digits[c & 15];
    }
    return out;
}

std::optional<std::string> channel_of(std::string_view arg) {
    const std::string_view prefix = preprocessor_switch;
    if (arg.substr(0, prefix.size()) != prefix) return std::nullopt;
    arg.remove_prefix(prefix.size());
    // An empty name or half a byte is no channel.
    if (arg.empty() || arg.size() % 2 != 0) return std::nullopt;
    std::string name;
    for (std::size_t i = 0; i < arg.size(); i += 2) {
        const int high = hex_value(arg[i]);
        const int low = hex_value(arg[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Undoes the two digits: "2f" is 2 * 16 + 15 = 47, the "/" again.
        name += static_cast<char>(high * 16 + low);
    }
    return name;
}

// Empty or false settings past the first two fields are left out, and decode_job() then keeps
// their defaults. A new key must be added to decode_job() and to the keys decode_findings() steps
// over, or they refuse the text.
std::string encode(const preprocessor_job& job) {
    std::string out;
    add(out, 'w', job.windres);
    add(out, 'p', job.preprocessor);
    for (const std::string& dir : job.search) add(out, 's', dir);
    for (const std::string& dir : job.llvm_search) add(out, 'L', dir);
    if (!job.llvm_target.empty()) add(out, 't', job.llvm_target);
    if (job.system_headers) add(out, 'y', "1");
    if (job.colour) add(out, 'k', "1");
    if (!job.beside.empty()) add(out, 'b', job.beside);
    return out;
}

std::string encode(const preprocessor_findings& findings) {
    std::string out;
    // Always a field, so that findings of nothing are told from no findings.
    add(out, 'v', "1");
    for (const std::string& name : findings.headers) add(out, 'h', name);
    for (const std::string& name : findings.files) add(out, 'f', name);
    for (const std::string& name : findings.passed_over) add(out, 'o', name);
    // Order counts here: "l" opens a listing, and the "q" and "m" fields after it belong to it
    // until the next "l".
    for (const recorded_listing& listing : findings.listings) {
        add(out, 'l', listing.directory);
        add(out, 'q', listing.part);
        for (const std::string& name : listing.names) add(out, 'm', name);
    }
    return out;
}

// Once appended, this makes decode_job() refuse the text, while decode_findings() steps over it
// and, without a "v" field, still returns nothing.
std::string failed_mark() {
    std::string out;
    add(out, 'x', "1");
    return out;
}

std::optional<preprocessor_job> decode_job(std::string_view text) {
    preprocessor_job job;
    bool has_windres = false;
    const bool ok = fields(text, [&](char key, std::string value) {
        if (key == 'w') {
            job.windres = std::move(value);
            has_windres = true;
        } else if (key == 'p') {
            job.preprocessor = std::move(value);
        } else if (key == 's') {
            job.search.push_back(std::move(value));
        } else if (key == 'L') {
            job.llvm_search.push_back(std::move(value));
        } else if (key == 't') {
            job.llvm_target = std::move(value);
        } else if (key == 'y') {
            job.system_headers = value == "1";
        } else if (key == 'k') {
            job.colour = value == "1";
        } else if (key == 'b') {
            job.beside = std::move(value);
        } else {
            return false;
        }
        return true;
    });
    // The windres field is the one a job cannot lack; an empty text fails here.
    if (!ok || !has_windres) return std::nullopt;
    return job;
}

std::optional<preprocessor_findings> decode_findings(std::string_view text) {
    preprocessor_findings findings;
    bool versioned = false;
    const bool ok = fields(text, [&](char key, std::string value) {
        if (key == 'v') {
            versioned = value == "1";
        } else if (key == 'h') {
            findings.headers.push_back(std::move(value));
        } else if (key == 'f') {
            findings.files.push_back(std::move(value));
        } else if (key == 'o') {
            findings.passed_over.push_back(std::move(value));
        } else if (key == 'l') {
            findings.listings.push_back({std::move(value), {}, {}});
        } else if (key == 'q' || key == 'm') {
            // Of the listing just begun.
            if (findings.listings.empty()) return false;
            recorded_listing& listing = findings.listings.back();
            if (key == 'q') {
                listing.part = std::move(value);
            } else {
                listing.names.push_back(std::move(value));
            }
        } else if (std::string_view("wpsLtykbx").find(key) == std::string_view::npos) {
            // Only the job's fields come before, and a failed copy's mark.
            return false;
        }
        return true;
    });
    if (!ok || !versioned) return std::nullopt;
    return findings;
}

}  // namespace resweld::adapter

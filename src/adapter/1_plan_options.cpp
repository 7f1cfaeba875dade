/*
 * Keeps one table of options and works from it both ways: a line is read into uses that point at
 * table entries, and an option is spelled out by its role. Reading does not look for @FILE, so a
 * line that may hold one goes through expand_option_files() first, which splits each file's text
 * with option_file_words(). The positions in a windres_line index the very list that was read and
 * go stale when arguments are put in or taken out. A line that cannot be read comes back as an
 * empty optional.
 */
#include "1_plan_options.h"

#include "adapter_files.h"
#include "characters.h"
#include "failure.h"
#include "platform.h"

namespace resweld::adapter {

namespace {

using R = option_role;

// As GNU windres 2.40 lists them in --help and its manual, and -f, which
// its manual names as -fo; windres --help shows --yydebug too where it was
// built with a parser that debugs.
const std::vector<windres_option> table = {
    {"input", 'i', true, nullptr, R::INPUT},
    {"output", 'o', true, nullptr, R::OUTPUT},
    {"", 'f', true, nullptr, R::RC_OUTPUT},
    {"input-format", 'J', true, nullptr, R::INPUT_FORMAT},
    {"output-format", 'O', true, nullptr, R::OUTPUT_FORMAT},
    {"target", 'F', true, nullptr, R::TARGET},
    {"preprocessor", 0, true, nullptr, R::PREPROCESSOR},
    {"preprocessor-arg", 0, true, "", R::PREPROCESSOR_ARG},
    {"include-dir", 'I', true, "-I", R::INCLUDE_DIR},
    {"define", 'D', true, "-D", R::PASSED},
    {"undefine", 'U', true, "-U", R::PASSED},
    {"verbose", 'v', false, nullptr, R::PASSED},
    {"codepage", 'c', true, nullptr, R::CODEPAGE},
    {"language", 'l', true, nullptr, R::PASSED},
    {"use-temp-file", 0, false, nullptr, R::USE_TEMP_FILE},
    {"no-use-temp-file", 0, false, nullptr, R::NO_USE_TEMP_FILE},
    {"", 'r', false, nullptr, R::PASSED},
    {"yydebug", 0, false, nullptr, R::NO_COMPILE},
    {"help", 'h', false, nullptr, R::NO_COMPILE},
    {"", 'H', false, nullptr, R::NO_COMPILE},
    {"version", 'V', false, nullptr, R::VERSION},
    {"depfile", 0, true, nullptr, R::DEPFILE},
};

// The option `name` stands for: itself, or the one option it begins.
const windres_option* long_option(std::string_view name) {
    // An exact name wins at once, even where it also begins others: "input" is found though
    // "input-format" fits it too. Otherwise the whole table is searched, since a second fit makes
    // the name ambiguous: "inc" gives include-dir, "in" gives nothing.
    const windres_option* begun = nullptr;
    for (const windres_option& option : table) {
        if (option.long_name.empty()) continue;
        if (option.long_name == name) return &option;
        if (option.role == R::DEPFILE || option.long_name.compare(0, name.size(), name) != 0) {
            continue;
        }
        if (begun) return nullptr;
        begun = &option;
    }
    return begun;
}

const windres_option* letter_option(char letter) {
    for (const windres_option& option : table) {
        if (option.letter == letter) return &option;
    }
    return nullptr;
}

// The value from the rest of the argument, else from the next one.
bool take_value(option_use& use, const argument_list& args, std::size_t& i, std::size_t from) {
    // `from` is where the value would start in args[i]; at the end of that argument the next one
    // is taken, whatever it looks like, even "--" or an empty one. `i` then moves onto it, so the
    // caller's loop does not read the value as an option or a word.
    if (from < args[i].size()) {
        use.value = args[i].substr(from);
        use.value_at = i;
        use.value_prefix = args[i].substr(0, from);
        return true;
    }
    if (i + 1 == args.size()) return false;
    use.value = args[++i];
    use.value_at = i;
    use.count = 2;
    return true;
}

// -fo FILE or -foFILE; any other -f windres refuses.
bool take_rc_output(option_use& use, const argument_list& args, std::size_t& i) {
    // Runs after take_value(), which saw only -f, so the value still starts with the "o".
    // "-foa.res" becomes "a.res" with the prefix "-fo"; "-fo" leaves the value "o" alone, and the
    // file name is the next argument, with no prefix.
    if (use.value.empty() || use.value[0] != 'o') return false;
    if (use.value.size() > 1) {
        use.value.erase(0, 1);
        use.value_prefix += 'o';
        return true;
    }
    if (i + 1 == args.size()) return false;
    use.value = args[++i];
    use.value_at = i;
    use.value_prefix.clear();
    ++use.count;
    return true;
}

}  // namespace

const std::vector<windres_option>& windres_options() { return table; }

// The first entry of a role answers for it, so table order matters where entries share one: PASSED
// gives define.
const windres_option& option_of(option_role role) {
    for (const windres_option& option : table) {
        if (option.role == role) return option;
    }
    return table.front();
}

argument_list spelled(option_role role, const std::string& value) {
    const windres_option& option = option_of(role);
    if (option.letter != 0) {
        // The braces make a string of two characters; parentheses would pick the constructor that
        // takes a count and a character.
        const std::string letter{'-', option.letter};
        return option.takes_value ? argument_list{letter, value} : argument_list{letter};
    }
    const std::string name = long_spelling(role);
    return {option.takes_value ? name + "=" + value : name};
}

std::string long_spelling(option_role role) { return "--" + std::string(option_of(role).long_name); }

// Walks the line once, with `i` also moved on by the helpers when a value sits in a later
// argument. `arg` stays bound to the argument the option began in, which the loop over letters
// relies on.
std::optional<windres_line> read_windres_line(const argument_list& args) {
    windres_line line;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a word, not an option, and so is everything after "--"; the "--" itself is
        // recorded nowhere.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            line.words.push_back(i);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            const std::string_view name =
                std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2);
            const windres_option* option = long_option(name);
            if (!option) return std::nullopt;
            option_use use{option, "", i, 1, i, ""};
            if (equals != std::string::npos) {
                // "--input=" is an empty value, not the next argument.
                if (!option->takes_value) return std::nullopt;
                use.value = arg.substr(equals + 1);
                use.value_prefix = arg.substr(0, equals + 1);
            } else if (option->takes_value && !take_value(use, args, i, arg.size())) {
                return std::nullopt;
            }
            line.options.push_back(use);
        } else {
            // Letters run together, up to the first that takes a value.
            for (std::size_t at = 1; at < arg.size(); ++at) {
                const windres_option* option = letter_option(arg[at]);
                if (!option) return std::nullopt;
                // Letters run together give one use each, all with the same `first`: "-vi" "a.rc"
                // gives v with a count of 1 and i with a count of 2. Taking out the arguments of
                // one use can therefore take out another option.
                option_use use{option, "", i, 1, i, ""};
                const bool last = option->takes_value;
                if (last && !take_value(use, args, i, at + 1)) return std::nullopt;
                if (option->role == R::RC_OUTPUT && !take_rc_output(use, args, i)) return std::nullopt;
                // Counted from how far `i` has moved, which covers a value found one or two
                // arguments on: "-f" "o" "a.res" takes up three.
                use.count = i + 1 - use.first;
                line.options.push_back(use);
                if (last) break;
            }
        }
    }
    return line;
}

argument_list option_file_words(std::string_view text) {
    // With no NUL, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    argument_list words;
    std::size_t i = 0;
    const auto skip_blanks = [&] {
        while (i < text.size() && is_space(text[i])) ++i;
    };
    skip_blanks();
    while (i < text.size()) {
        // A word starts at a character that is no blank and is kept even if it ends up empty, so
        // '' gives an empty argument. Quotes may open and close inside a word: a'b c'd is the one
        // word "ab cd". A quote left open runs to the end of the text.
        std::string word;
        char quote = 0;
        for (; i < text.size() && (quote || !is_space(text[i])); ++i) {
            const char c = text[i];
            // Tested before the quotes, so that an escaped quote neither opens nor closes
            // anything. A backslash that ends the text is dropped, and the word so far is kept.
            if (c == '\\') {
                if (++i == text.size()) break;
                word += text[i];
            } else if (quote) {
                if (c == quote) {
                    quote = 0;
                } else {
                    word += c;
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
        skip_blanks();
    }
    return words;
}

option_file read_option_file(const std::string& name) {
    option_file file;
    if (name.empty()) return file;
    if (opens(name)) {
        try {
            // The state is set only once the text is there, so a read that throws leaves
            // LEFT_AS_IS.
            file.text = whole_file(name);
            file.state = option_file::READ;
        } catch (const failure&) {
            // A file that does not read stays an argument, as in windres.
        }
    } else if (platform::list_directory(name, [](std::string_view) { return false; })) {
        file.state = option_file::DIRECTORY;
    }
    return file;
}

std::optional<argument_list> expand_option_files(const argument_list& args,
                                                 const option_file_reader& read) {
    // Works on a copy as on a queue: `i` moves past an argument only when it stays as it is. With
    // "-v @b" in file a, "@a" "x" becomes "-v" "@b" "x" with `i` still 0, so "@b" is opened in its
    // turn.
    argument_list out = args;
    int files_left = 2000;
    for (std::size_t i = 0; i < out.size();) {
        if (out[i].empty() || out[i][0] != '@') {
            ++i;
            continue;
        }
        // Bounds the loop, which a file naming itself would otherwise keep going for ever. An
        // @FILE that is then left as it is counts too.
        if (--files_left == 0) return std::nullopt;
        const option_file file = read(out[i].substr(1));
        if (file.state == option_file::DIRECTORY) return std::nullopt;
        if (file.state == option_file::LEFT_AS_IS) {
            ++i;
            continue;
        }
        // The words are read again, for the @FILE among them.
        const argument_list words = option_file_words(file.text);
        // A file without words only removes its argument, and the next one moves into place `i`.
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), words.begin(), words.end());
    }
    return out;
}

}  // namespace resweld::adapter

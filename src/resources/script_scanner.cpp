/*
 * Pushes a script's bytes through a chain of stages that ends in the names the script mentions.
 * Each stage calls the next directly, and `state` closes the chain: the token stage hands its
 * results back to it, and it passes tokens on to the statement reader and names to `found_names`.
 * Feeding may be repeated; finishing flushes the chain and then collects what was kept.
 */
#include <set>
#include <utility>

#include "scan_comments.h"
#include "scan_encoding.h"
#include "scan_splicing.h"
#include "scan_statements.h"
#include "scan_tokens.h"
#include "script_deps.h"

namespace resweld {

// The stages, each a character at a time but the last, which takes tokens:
// the text's encoding, the spliced lines, the comments, the tokens, the
// statements; then the names, each handed on or kept once.
struct script_scanner::state {
    explicit state(std::function<void(std::string_view, bool)> each = nullptr)
        : statements([this](std::string_view name, bool included) { names.statement(name, included); }),
          tokens(*this),
          comments(tokens),
          splicing(comments),
          encoding(splicing) {
        names.each_name = std::move(each);
    }

    // The end of the token stage.
    void token(const scan_token& t) { statements.token(t); }
    void include(std::string_view name) { names.include(name); }
    void made_names() { names_made = true; }
    void finish() { statements.finish(); }

    bool names_made = false;

    // Each name is kept once: memory goes with the names, not the text.
    struct found_names {
        std::function<void(std::string_view, bool)> each_name;
        std::vector<script_reference> includes;
        std::vector<script_reference> statements;
        std::set<std::string> seen_includes;
        // The flag is part of the key, so a name given both by rcinclude and as a resource's file
        // is kept twice, once for each use.
        std::set<std::pair<std::string, bool>> seen_statements;

        void include(std::string_view name) {
            if (each_name) {
                each_name(name, true);
            } else if (seen_includes.emplace(name).second) {
                includes.push_back({std::string(name), true});
            }
        }

        void statement(std::string_view name, bool included) {
            if (each_name) {
                each_name(name, included);
            } else if (seen_statements.emplace(std::string(name), included).second) {
                statements.push_back({std::string(name), included});
            }
        }

        // Names from "#include" lines come first. An rcinclude of a.h after #include "a.h" is
        // dropped here, but "1 RCDATA a.h" stays, as its flag is false.
        std::vector<script_reference> take() {
            std::vector<script_reference> all = std::move(includes);
            for (script_reference& r : statements) {
                if (!r.included || seen_includes.count(r.name) == 0) all.push_back(std::move(r));
            }
            return all;
        }
    };

    // Members are built in this order, and each stage is handed the one after it in the chain, so
    // the chain is declared from its end backwards.
    found_names names;
    scan_statements statements;
    scan_tokens<state> tokens;
    scan_comments<scan_tokens<state>> comments;
    scan_splicing<scan_comments<scan_tokens<state>>> splicing;
    scan_encoding<scan_splicing<scan_comments<scan_tokens<state>>>> encoding;
};

script_scanner::script_scanner() : state_(std::make_unique<state>()) {}

script_scanner::script_scanner(std::function<void(std::string_view, bool)> each_name)
    : state_(std::make_unique<state>(std::move(each_name))) {}

script_scanner::~script_scanner() = default;

void script_scanner::feed(std::string_view part) {
    for (char b : part) state_->encoding.byte(b);
}

// A directive on an unended last line is judged only when the chain is finished, so the answer is
// complete only after finish().
bool script_scanner::may_make_unseen_names() const { return state_->names_made; }

std::vector<script_reference> script_scanner::finish() {
    // Must come before take(): in a text ending "1 ICON a.ico" without a line end, the last word
    // is still open until this call.
    state_->encoding.finish();
    return state_->names.take();
}

std::vector<script_reference> scan_script(std::string_view text) {
    script_scanner scanner;
    scanner.feed(text);
    return scanner.finish();
}

}  // namespace resweld

#pragma once

// The scan's last stage: the tokens read as resource statements, twice at
// once, as windres reads them and as Microsoft's rc does (the words'
// meanings in resource_language.h), so that a statement the two read
// differently gives every file either would open. Neither reading holds a
// token: each keeps where it is, windres's the string it is joining to the
// next.

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "scan_tokens.h"

namespace resweld {

class scan_statements {
public:
    // Each name a statement gives goes to `add`, the script's own
    // (rcinclude) as included; a name both readings give from one token
    // goes once.
    using add_fn = std::function<void(std::string_view name, bool included)>;

    explicit scan_statements(add_fn add);
    ~scan_statements();
    scan_statements(const scan_statements&) = delete;
    scan_statements& operator=(const scan_statements&) = delete;

    void token(const scan_token& t);
    void finish();

private:
    struct readings;
    std::unique_ptr<readings> readings_;
};

}  // namespace resweld

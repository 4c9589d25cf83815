#pragma once
// The finder's source-name filter: an ECMAScript regular expression that a
// name must match as a whole. An expression that does not compile, or an
// empty one, filters nothing.
//
// The library's matcher recurses once per character of the name (some 250
// bytes of stack each), so a name from the network long enough to exhaust
// the caller's stack would end the process. Names longer than
// max_name_bytes therefore never match: a full name of this system (machine
// name, a space, the source's own name in parentheses) is far shorter, and the
// bound keeps a match within about 256 KiB of stack.
#include <cstddef>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Find {

class source_filter {
public:
    static constexpr std::size_t max_name_bytes = 1024;

    explicit source_filter(const std::string& expression);
    ~source_filter();
    source_filter(const source_filter&) = delete;
    source_filter& operator=(const source_filter&) = delete;

    bool enabled() const { return expression_ != nullptr; }
    // True when the filter is not enabled or the whole name (of at most
    // max_name_bytes) matches.
    bool matches(const char* name) const;

private:
    struct compiled;
    std::unique_ptr<compiled> expression_;
};

}  // namespace Zurudezave::ZAV::Find

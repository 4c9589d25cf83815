#pragma once
// The finder's source-name filter: an ECMAScript regular expression that a
// name must match as a whole. An expression that does not compile, or an
// empty one, filters nothing.
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Find {

class source_filter {
public:
    explicit source_filter(const std::string& expression);
    ~source_filter();
    source_filter(const source_filter&) = delete;
    source_filter& operator=(const source_filter&) = delete;

    bool enabled() const { return expression_ != nullptr; }
    // True when the filter is not enabled or the whole name matches.
    bool matches(const char* name) const;

private:
    struct compiled;
    std::unique_ptr<compiled> expression_;
};

}  // namespace Zurudezave::ZAV::Find

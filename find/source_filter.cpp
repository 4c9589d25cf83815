// g++ 12 with the sanitizers at -O1 reports std::function members inside the
// library's regular-expression compiler as maybe used uninitialised, a false
// alarm in its own header; the state must be set before any header brings in
// std::function, so this file keeps it for itself.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "find/source_filter.h"

#include <cstring>
#include <regex>

namespace Zurudezave::ZAV::Find {

struct source_filter::compiled {
    std::regex expression;
};

source_filter::source_filter(const std::string& expression)
{
    if (expression.empty()) return;
    try {
        expression_ = std::make_unique<compiled>(compiled{std::regex(expression, std::regex::ECMAScript)});
    } catch (...) {
        // Not compiled (any error): every source is listed.
        expression_.reset();
    }
}

source_filter::~source_filter() = default;

bool source_filter::matches(const char* name) const
{
    if (!expression_) return true;
    if (!name) name = "";
    if (std::strlen(name) > max_name_bytes) return false;
    try {
        return std::regex_match(name, expression_->expression);
    } catch (...) {
        // The matcher gave up on this name (too complex): it is not listed.
        return false;
    }
}

}  // namespace Zurudezave::ZAV::Find

#include "runtime/config/server_list.h"

namespace Zurudezave::ZAV::Config {

std::vector<std::string> split_server_list(const char* text, size_t length)
{
    std::vector<std::string> items;
    if (!text) return items;
    std::string current;
    char closing = 0;
    bool has_closing = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (current.empty() && !has_closing) {
            if (c == ' ' || c == ',') continue;
            has_closing = true;
            if (c == '"') {
                closing = '"';
            } else {
                closing = ',';
                current.push_back(c);
            }
        } else if (c == closing) {
            if (!current.empty()) items.push_back(std::move(current));
            current.clear();
            has_closing = false;
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) items.push_back(std::move(current));
    return items;
}

std::vector<std::string> split_commas(const std::string& text)
{
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace Zurudezave::ZAV::Config

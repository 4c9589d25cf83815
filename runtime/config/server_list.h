#pragma once
// Splitting of list texts.
#include <cstddef>
#include <string>
#include <vector>

namespace Zurudezave::ZAV::Config {

// Items separated by commas or spaces; double quotes group an item. An
// unquoted item keeps its inner and trailing spaces; empty items are dropped.
std::vector<std::string> split_server_list(const char* text, size_t length);

// Splits at every ",", keeping empty items; an empty text gives no items.
std::vector<std::string> split_commas(const std::string& text);

}  // namespace Zurudezave::ZAV::Config

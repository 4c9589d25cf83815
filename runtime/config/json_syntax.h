#pragma once
// The configuration's JSON syntax, in one place: standard JSON plus a trailing
// comma before "}" or "]"; no comments, NaN or Infinity; nothing after the
// root value. The parser runs iteratively, so deep nesting cannot exhaust the
// stack.
#include <rapidjson/reader.h>

namespace Zurudezave::ZAV::Config {

inline constexpr unsigned k_config_json_flags = rapidjson::kParseTrailingCommasFlag | rapidjson::kParseIterativeFlag;

}  // namespace Zurudezave::ZAV::Config

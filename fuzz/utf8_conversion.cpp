// Narrow text from peers becomes wide text: any bytes convert, and what
// comes out converts back and forth without further change.
#include "runtime/util/text_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Zurudezave::ZAV::Zivurav;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = utf8_to_wstring(bytes.c_str());
    const std::string utf8 = wstring_to_utf8(wide.c_str());
    if (utf8_to_wstring(utf8) != wide) std::abort();
    if (wstring_to_utf8(utf8_to_wstring(utf8).c_str()) != utf8) std::abort();
    return 0;
}

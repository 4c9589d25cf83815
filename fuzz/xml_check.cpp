// The XML form check takes text from the application and from peers: any
// bytes must give an answer, never a crash, and never change the text.
#include "runtime/util/xml_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string before = text;
    (void)Zurudezave::ZAV::Zivurav::is_well_formed_xml(text.c_str());
    if (text != before) std::abort();
    return 0;
}

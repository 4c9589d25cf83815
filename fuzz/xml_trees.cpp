// Both trees read text from files, resources and peers: any bytes give a
// document or none, never a crash, and what a tree prints reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kelvo/xml/tree.h"
#include "kelvo/xml/tree2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Kelvo::xml::tree t;
    if (t.read_from_string(text.data(), static_cast<int>(text.size()))) {
        std::vector<wchar_t> out(static_cast<std::size_t>(t.output_length()) + 1);
        t.output(out.data());
        Kelvo::xml::tree again;
        if (!again.read_from_string(out.data())) std::abort();
    }
    Kelvo::xml::tree2 t2;
    if (t2.read_from_string(text.c_str(), static_cast<int>(text.size()))) {
        std::wstring out;
        t2.output(out);
        if (static_cast<int>(out.size()) + 1 != t2.output_length()) std::abort();
        Kelvo::xml::tree2 again(out.c_str());
        if (again.type() == nullptr) std::abort();
        Kelvo::xml::tree2 copy(t2);
        std::wstring copied;
        copy.output(copied);
        if (copied != out) std::abort();
    }
    return 0;
}

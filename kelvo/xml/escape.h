#pragma once
// Escaping text for XML output.
#include <string>

#include "kelvo/xml/export.h"

namespace Kelvo::xml {

// A new escaped copy of text (& " ' < >), or null when nothing needs escaping
// or the memory cannot be had. Free it with escape_text_for_XML_free.
KELVO_XML_API wchar_t* escape_text_for_XML(const wchar_t* text);
KELVO_XML_API void escape_text_for_XML_free(const wchar_t* escaped);
// out = text with & " ' < > and line feed and carriage return escaped (the
// last two as character references); a null text leaves out empty.
KELVO_XML_API const wchar_t* escape_text_for_XML(std::wstring& out, const wchar_t* text);
KELVO_XML_API const char* escape_text_for_XML(std::string& out, const char* text);

}  // namespace Kelvo::xml

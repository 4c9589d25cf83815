#pragma once
// A parsed XML document written back as text without indentation.
#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Zurudezave::ZAV::Zivurav {

std::string print_xml(const rapidxml::xml_node<char>& node);

}  // namespace Zurudezave::ZAV::Zivurav

/*
 * Appends RapidXML's printed form of the node and its children to a growing string through a back
 * inserter.
 */
#include "recv/receiver/outgoing/xml_print.h"

#include "platform/text/rapidxml_print.h"

#include <iterator>

namespace Zurudezave::ZAV::Zivurav {

std::string print_xml(const rapidxml::xml_node<char>& node)
{
    std::string text;
    rapidxml::print(std::back_inserter(text), node, rapidxml::print_no_indenting);
    return text;
}

}  // namespace Zurudezave::ZAV::Zivurav

#pragma once
// The XML messages the receiver writes to its source over the control
// connection, and the reading of the source's version message.
#include "runtime/io/msg.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Zurudezave::ZAV::Zivurav {

// The highest message version this receiver speaks.
inline constexpr int max_message_version = 3;

// The metadata message carrying text: the 12-byte header {version | 0x8000,
// kind 2, 8, length + 1}, the timecode, the text and a NUL; everything after
// the header scrambled for that version.
std::shared_ptr<msg> build_text_message(const std::string& text, int64_t timecode, int version);

// What the receiver tells its source first after each connect.
std::string version_message_text();

// "<zav_identify name=\"MACHINE (receiver)\"/>" with both names escaped for an
// XML attribute; empty when either name is empty.
std::string identify_message_text(const std::string& machine_name, const std::string& receiver_name);

// Text escaped for a double-quoted XML attribute value.
std::string escape_xml_attribute(const std::string& text);

// The message version a source's "<zav_version .../>" text asks for (1 to
// 3), with its "sdk" and "platform" attributes.
int read_source_version(const char* text, std::string& sdk, std::string& platform);

}  // namespace Zurudezave::ZAV::Zivurav

#pragma once
// Descriptors: a class, then keyed items (objects, lists, text, numbers,
// enumerations, raw data), written into the layer's XML as elements.
#include "kelvo/bitmaps/layered/block_cursor.h"
#include "kelvo/bitmaps/layered/layer_xml.h"

namespace Kelvo::Bitmaps::io::layered_format {

// Descriptors nest objects and lists; deeper ones fail.
constexpr int max_descriptor_depth = 32;

// The descriptor at c, its items appended to parent. Raw data is recorded on
// parent as "data_size" and "data_address", the data's offset in the file
// data. False when an item is of an unknown type, passes its block or nests
// too deep.
bool read_descriptor(layer_xml& xml, layer_xml::node* parent, cursor& c, int depth);

}  // namespace Kelvo::Bitmaps::io::layered_format

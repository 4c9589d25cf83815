#pragma once
// Legacy effect records (shadows, glows, bevel, solid fill and the common
// state), each laid out as a table of fields, written into the layer's XML.
#include "kelvo/bitmaps/layered/block_cursor.h"
#include "kelvo/bitmaps/layered/layer_xml.h"

namespace Kelvo::Bitmaps::io::layered_format {

// The records of an effects block at c, as elements of effects. False when
// the block or a record is of another version, or a record does not read (an
// unknown record, blend key, bevel style or colour space, or one that passes
// the block): the caller then discards the structure's records.
bool read_legacy_effects(layer_xml& xml, layer_xml::node* effects, cursor& c);

}  // namespace Kelvo::Bitmaps::io::layered_format

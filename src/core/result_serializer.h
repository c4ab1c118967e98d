#pragma once

#include <cstddef>

#include <libxml/tree.h>

#include "folivant/conversion.h"

namespace folivant {

// Writes a transformation result as markup that an HTML parser reads with the same structure:
// void elements (br, img, col, meta, ...) in the short form, every other empty element with its
// end tag (an HTML parser takes "<a name="x"/>" for an open tag that swallows the rest of the
// page). The text starts with a doctype so the view renders in standards mode. A page that would
// pass `maxBytes` is a Failure (PageTooLarge) once that much has been written.
void SerializeResult(const xmlDoc& result, TextSink& out, std::size_t maxBytes);

}  // namespace folivant

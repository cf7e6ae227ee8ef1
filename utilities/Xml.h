#pragma once

// The XML library's interface, offered to the library's users: VarloUtilities links pugixml
// publicly, so whoever includes this header and links VarloUtilities has pugi::xml_document and
// the rest of pugixml's interface.
#include <pugixml.hpp>

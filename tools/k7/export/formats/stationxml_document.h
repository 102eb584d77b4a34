// The head every StationXML document k7 writes begins with, a recording's and the network's
// alike: the XML declaration, the FDSNStationXML root of schema 1.2 in its namespace, and the
// Source, Module and Created elements.
#pragma once

#include <pugixml.hpp>

#include <cstdint>

namespace pyx::k7 {

inline constexpr const char* kStationXmlNamespace = "http://www.fdsn.org/xml/station/1";

// Writes the head into `doc` (empty) and gives the root, to which the Network goes next;
// `created`: seconds since 1970-01-01 UTC.
pugi::xml_node StationXmlRoot(pugi::xml_document& doc, std::int64_t created);

} // namespace pyx::k7

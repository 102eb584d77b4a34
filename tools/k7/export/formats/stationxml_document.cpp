/*
 * Starts a StationXML document by appending its opening nodes in the order in which they will
 * stand in the text.
 */
#include "tools/k7/export/formats/stationxml_document.h"

#include "tools/k7/run/utc_time.h"

namespace pyx::k7 {

pugi::xml_node StationXmlRoot(pugi::xml_document& doc, std::int64_t created) {
  // Without a declaration node pugixml's save would write a default one, which names no encoding
  // for UTF-8.
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("FDSNStationXML");
  root.append_attribute("xmlns") = kStationXmlNamespace;
  root.append_attribute("schemaVersion") = "1.2";
  root.append_child("Source").text().set("k7 export");
  root.append_child("Module").text().set("k7");
  root.append_child("Created").text().set(UtcIso(created).c_str());
  return root;
}

} // namespace pyx::k7

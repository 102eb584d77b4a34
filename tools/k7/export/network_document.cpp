/*
 * Decides whether an export run writes one StationXML for its whole network, checks before the run
 * that this can be done, and merges and writes the document at the end. The check and the commit
 * build the same path from the output folder and the network code, and both read an existing SDS
 * document through ReadExisting. The check throws away what it read, so the commit reads the file
 * afresh and merges the run's stations into its current content.
 */
#include "tools/k7/export/network_document.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/file_identity.h"
#include "platform/file_names.h"
#include "tools/k7/export/formats/network_stationxml.h"
#include "tools/k7/export/tables/coil_calibration.h"
#include "tools/k7/export/tables/text_file.h"
#include "tools/k7/output/output_files.h"
#include "tools/k7/output/output_names.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {
namespace {

// The link itself is looked at, not its target, so a dangling link counts as there. So does a path
// whose status cannot be determined, since only a definite not_found gives false.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

// The document at `path` read into `stations`; the line that says why it cannot be, or empty.
std::string ReadExisting(const std::string& path, const std::string& network,
                         NetworkStations& stations, ReplacedTexts& replaced) {
  std::string text;
  std::string why;
  // A file that cannot be read is never parsed; either step's reason ends up in the one refusal
  // line below.
  if (ReadTextFile(path, text, why)) {
    why = ReadNetworkStationXml(text, network, stations, replaced, "a text of " + path);
  }
  if (why.empty()) return "";
  return path + ": not a network StationXML that k7 can merge the run's stations into (" + why +
         "); move it away to start the network's document anew";
}

} // namespace

// With SDS the document is written whatever `stationXml` says; the flat layout needs kNetwork.
// Formats other than miniSEED never have one.
bool WritesNetworkStationXml(const ExportOptions& options) {
  return options.format == ExportFormat::kMiniSeed &&
         (options.layout == OutputLayout::kSds ||
          options.stationXml == StationXmlDocuments::kNetwork);
}

std::string CheckNetworkStationXml(const ExportOptions& options, const RecordingPaths& paths,
                                   bool namesIgnoreCase) {
  if (!WritesNetworkStationXml(options)) return "";
  const std::string name = NetworkStationXmlName(options.network);
  const std::string path = OutputPath(options.out, name);
  // Where names ignore case, k7.xml and K7.xml would be one file, so both sides are folded before
  // they are compared.
  const auto compared = [namesIgnoreCase](const std::string& n) {
    return namesIgnoreCase ? CaseFoldedName(n) : n;
  };
  for (const std::string& recording : paths.recordings) {
    const std::string own = StationXmlName(BaseName(recording));
    if (compared(own) != compared(name)) continue;
    return recording + ": its StationXML " + OutputPath(options.out, own) +
           " would be the network's StationXML of --network " + options.network +
           "; export it apart or give another network code";
  }
  FileIdentity id;
  // Files are compared by identity, not by path text, so a table reached by another spelling of
  // its path is still recognised. An output that cannot be identified skips the comparison.
  if (IdentifyFile(path.c_str(), id)) {
    std::vector<std::pair<std::string, const char*>> tables;
    if (!options.stations.empty()) tables.emplace_back(options.stations, "the station table");
    if (!options.coilCalibration.empty()) {
      for (std::string& file : CoilTableFiles(options.coilCalibration))
        tables.emplace_back(std::move(file), "a coil calibration table");
    }
    for (const auto& [table, what] : tables) {
      FileIdentity t;
      if (IdentifyFile(table.c_str(), t) && t == id) {
        return path + ": is " + table + ", " + what + " that this run reads; choose another output";
      }
    }
  }
  if (!Exists(path)) return "";
  if (options.layout != OutputLayout::kSds) {
    return options.overwrite ? "" : path + ": exists; --overwrite replaces it";
  }
  // Only the returned line matters here: the parse is a trial, so that an unreadable document
  // refuses the run before it starts.
  NetworkStations existing;
  ReplacedTexts replaced;
  return ReadExisting(path, options.network, existing, replaced);
}

NetworkStationXmlResult CommitNetworkStationXml(const ExportSettings& settings,
                                                const NetworkStations& run) {
  NetworkStationXmlResult result;
  if (run.empty()) return result;
  const std::string name = NetworkStationXmlName(settings.network);
  NetworkStations merged;
  merged.network = settings.network;
  ReplacedTexts replaced;
  const std::string path = OutputPath(settings.out, name);
  // Existence is tested again, so a document that appeared after the check is merged too. The flat
  // layout never reads the old one.
  if (settings.layout == OutputLayout::kSds && Exists(path)) {
    // The plan read it; one changed since then is left as it is.
    result.error = ReadExisting(path, settings.network, merged, replaced);
    if (!result.error.empty()) {
      result.error += " (it changed during the run; it was not updated)";
      return result;
    }
  }
  merged.Merge(run);
  // The texts the stations' heads hold made valid, as their recordings' documents said of them.
  for (const auto& [code, station] : merged.stations)
    replaced.Take(station.headReplaced);
  OutputFile file(settings.out, name, settings.temporaryOwner);
  file.Write(NetworkStationXml(merged));
  // The archive's document is updated by every run into it; the flat layout's is an output of
  // the run, replaced only with --overwrite.
  if (!file.Commit(settings.layout == OutputLayout::kSds || settings.overwrite)) {
    result.error = CannotWrite(file);
    return result;
  }
  // Reached only after the commit succeeded, so a failed write reports its error alone, without
  // notes.
  const std::string note = replaced.Note(file.path());
  if (!note.empty()) result.notes.push_back(note);
  // Counted after the merge: a run adding one new station to an archive of three says "4
  // stations".
  const std::size_t stations = merged.stations.size();
  const std::size_t epochs = merged.EpochCount();
  result.lines.push_back("wrote " + file.path() + " (network " + settings.network + ": " +
                         std::to_string(stations) + (stations == 1 ? " station, " : " stations, ") +
                         std::to_string(epochs) +
                         (epochs == 1 ? " channel epoch)" : " channel epochs)"));
  return result;
}

} // namespace pyx::k7

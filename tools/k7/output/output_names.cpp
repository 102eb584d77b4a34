/*
 * Builds output names from a recording's base name, or from stream codes and a day, always
 * relative to the output folder and with "/" between folders. OutputNames puts them together into
 * a recording's whole set, and OutputPath turns one into a path of the system.
 */
#include "tools/k7/output/output_names.h"

#include <cstdio>
#include <filesystem>

#include "host/civil_time.h"
#include "tools/k7/run/band_table.h"

namespace pyx::k7 {
std::string BandOutputName(const std::string& base, int band, ExportFormat format) {
  return base + "." + Band(band).outputName + (format == ExportFormat::kCsv ? ".csv" : ".mseed");
}

std::string StationXmlName(const std::string& base) {
  return base + ".xml";
}

std::string NetworkStationXmlName(const std::string& network) {
  return network + ".xml";
}

std::string SdsDayFileName(const StreamCodes& s, std::int64_t day) {
  const std::int64_t year = ToCivil(day * 86400).year;
  // January 1 is day 1, hence the added one: day 18028 is 131 days after 2019-01-01 and gives
  // "2019.132".
  const std::int64_t dayOfYear = day - DaysFromCivil(year, 1, 1) + 1;
  char yearDay[32];
  std::snprintf(yearDay, sizeof yearDay, "%lld.%03lld", static_cast<long long>(year),
                static_cast<long long>(dayOfYear));
  const std::string y = std::to_string(year);
  return y + "/" + s.network + "/" + s.station + "/" + s.channel + ".D/" + s.network + "." +
         s.station + "." + s.location + "." + s.channel + ".D." + yearDay;
}

std::vector<std::string> SdsFolders(const std::string& dayFileName) {
  std::vector<std::string> folders;
  // Each slash ends one folder, so a day file's name gives four, from the year to the channel's;
  // the file name after the last slash is left out.
  for (std::size_t at = dayFileName.find('/'); at != std::string::npos;
       at = dayFileName.find('/', at + 1))
    folders.push_back(dayFileName.substr(0, at));
  return folders;
}

OutputNameSet OutputNames(const OutputContents& set) {
  OutputNameSet result;
  std::vector<std::string>& names = result.files;
  // A set, because days of one stream share their folders and each may be listed only once.
  std::set<std::string> folders;
  if (set.layout == OutputLayout::kFlat) {
    for (int b = 1; b <= 5; ++b) {
      // Bands are numbered from 1, the array from 0.
      if (set.bands[b - 1]) names.push_back(BandOutputName(set.base, b, set.format));
    }
  } else {
    for (const OutputContents::StreamDays& s : set.streams) {
      for (std::int64_t day : s.days) {
        names.push_back(SdsDayFileName(s.stream, day));
        for (const std::string& f : SdsFolders(names.back()))
          folders.insert(f);
      }
    }
  }
  // Comes last, and so is committed after the data files it goes with.
  if (set.stationXml) names.push_back(StationXmlName(set.base));
  // Innermost first: a folder's name sorts after those of the folders it lies in.
  result.folders.assign(folders.rbegin(), folders.rend());
  return result;
}

std::string OutputPath(const std::string& out, const std::string& name) {
  return (std::filesystem::path(out) / std::filesystem::path(name).make_preferred()).string();
}

} // namespace pyx::k7

#include "tools/k7/recording_export.h"

#include <memory>
#include <optional>

#include "tools/k7/band_end_text.h"
#include "tools/k7/band_table.h"
#include "tools/k7/csv_writer.h"
#include "tools/k7/mseed_writer.h"
#include "tools/k7/recording_paths.h"
#include "tools/k7/stationxml_writer.h"

namespace pyx::k7 {

std::string BandOutputName(const std::string& base, int band, ExportFormat format) {
  return base + "." + Band(band).outputName + (format == ExportFormat::kCsv ? ".csv" : ".mseed");
}

std::string StationXmlName(const std::string& base) {
  return base + ".xml";
}

namespace {

// The band writers of one recording, fed call by call.
class Exporter final : public RecordingObserver {
public:
  Exporter(const ExportSettings& settings, ConverterState& state, const std::string& base,
           RecordingObserver* progress)
      : settings_(settings), state_(state), base_(base), progress_(progress) {}

  void OnBandOpened(int band, bool opened, std::uint64_t) override {
    current_ = opened ? band : 0;
    segmentStart_ = state_.report.start;
  }

  void OnMark(int band, std::int32_t, std::int32_t seconds, std::int32_t) override {
    if (band != current_) return;
    segmentStart_ = seconds;
    Writer* w = writers_[band - 1].get();
    if (w == nullptr) return;
    if (w->mseed) w->mseed->StartSegment(seconds);
    if (w->csv) w->csv->StartSegment(seconds);
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != current_ || Stopped() || !problem_.empty()) return;
    Writer* w = writers_[band - 1].get();
    if (w == nullptr) w = Open(band);
    if (w == nullptr) return;
    if (w->mseed) w->mseed->Append(words, channels, scans);
    if (w->csv) w->csv->Append(values, channels, scans);
    if (!w->file.ok()) problem_ = w->file.path() + ": cannot be written: " + w->file.error();
  }

  void OnBytesRead(std::uint64_t bytes) override {
    if (progress_) progress_->OnBytesRead(bytes);
  }

  // Finishes every file and renames them all, or removes them all. Answers the names written.
  std::vector<std::string> Finish() {
    std::vector<std::unique_ptr<OutputFile>> files;
    std::array<bool, 5> written{};
    for (int b = 0; b < 5; ++b) {
      Writer* w = writers_[b].get();
      if (w == nullptr) continue;
      const bool ok = w->mseed ? w->mseed->Finish() : w->csv->Finish();
      if (!ok && problem_.empty()) {
        problem_ =
            w->file.path() + ": cannot be written: " +
            (w->file.error().empty() ? std::string("libmseed failed to pack it") : w->file.error());
      }
      written[b] = true;
    }
    std::unique_ptr<OutputFile> xml;
    const bool anyBand = written[0] || written[1] || written[2] || written[3] || written[4];
    if (settings_.format == ExportFormat::kMiniSeed && anyBand && problem_.empty()) {
      StationXmlInput in;
      in.network = settings_.network;
      in.station = station_;
      in.header = *header_;
      in.lineName = header_->line;
      in.bandsWritten = written;
      // The document's creation time is the recording database's, so that the same recording
      // always gives the same bytes.
      in.created = ModificationSeconds(path_);
      xml = std::make_unique<OutputFile>(settings_.out, StationXmlName(base_));
      xml->Write(StationXml(in));
      if (!xml->ok()) problem_ = xml->path() + ": cannot be written: " + xml->error();
    }
    std::vector<std::string> names;
    if (!problem_.empty() || Stopped()) return names; // every file goes with its writer
    for (int b = 0; b < 5; ++b) {
      Writer* w = writers_[b].get();
      if (w == nullptr) continue;
      if (!w->file.Commit()) {
        problem_ = w->file.path() + ": cannot be written: " + w->file.error();
        return names;
      }
      names.push_back(w->file.path());
    }
    if (xml) {
      if (!xml->Commit()) {
        problem_ = xml->path() + ": cannot be written: " + xml->error();
        return names;
      }
      names.push_back(xml->path());
    }
    return names;
  }

  void SetPath(const std::string& path) { path_ = path; }
  const std::string& problem() const { return problem_; }
  void SetProblem(const std::string& p) { problem_ = p; }
  bool Stopped() const { return settings_.stop != nullptr && settings_.stop->load(); }

private:
  struct Writer {
    Writer(const std::string& folder, const std::string& name) : file(folder, name) {}
    OutputFile file;
    std::unique_ptr<MiniSeedBandWriter> mseed;
    std::unique_ptr<CsvBandWriter> csv;
  };

  // The band's writer, made at its first delivered record: the header is known by then.
  Writer* Open(int band) {
    if (!header_) {
      // The converter filled the header before the first band.
      header_ = ReadHeaderFields(state_.header, state_.station.channelType);
      const std::optional<std::string> code = StationCode(header_->station);
      if (!code) {
        problem_ = path_ + ": station number " + std::to_string(header_->station) +
                   " does not fit a station code of 1 to 5 digits";
        return nullptr;
      }
      station_ = *code;
    }
    auto w = std::make_unique<Writer>(settings_.out, BandOutputName(base_, band, settings_.format));
    if (!w->file.ok()) {
      problem_ = w->file.path() + ": cannot be written: " + w->file.error();
      return nullptr;
    }
    const std::vector<std::string> codes = ChannelCodes(header_->channels, band);
    if (settings_.format == ExportFormat::kMiniSeed) {
      std::vector<StreamCodes> streams;
      for (const std::string& code : codes)
        streams.push_back({settings_.network, station_, LocationCode(band), code});
      w->mseed = std::make_unique<MiniSeedBandWriter>(w->file, streams, Band(band).rate);
      w->mseed->StartSegment(segmentStart_);
    } else {
      std::vector<std::string> names;
      for (const HeaderChannel& c : header_->channels)
        names.push_back(c.Name() + " (" + codes[c.number - 1] + ")");
      w->csv = std::make_unique<CsvBandWriter>(w->file, names, Band(band).rate);
      w->csv->StartSegment(segmentStart_);
    }
    writers_[band - 1] = std::move(w);
    return writers_[band - 1].get();
  }

  const ExportSettings& settings_;
  ConverterState& state_;
  std::string base_;
  std::string path_;
  RecordingObserver* progress_;
  std::optional<HeaderFields> header_;
  std::string station_;
  std::array<std::unique_ptr<Writer>, 5> writers_;
  int current_ = 0;
  std::int64_t segmentStart_ = 0;
  std::string problem_;
};

std::string Summary(const Inspection& in) {
  std::string s;
  for (const BandInspection& b : in.bands) {
    if (b.report.end == BandEnd::kEndOfFile) continue;
    s += "\n  band " + std::to_string(b.band) + ": " + DescribeEnd(b.report);
  }
  return s;
}

} // namespace

ExportResult ExportRecording(const std::string& path, const ExportSettings& settings,
                             ConverterState& state, RecordingObserver* progress) {
  ExportResult result;
  result.path = path;
  Exporter exporter(settings, state, BaseName(path), progress);
  exporter.SetPath(path);
  Inspection in;
  in.path = path;
  in.run = RunRecording(path, state, &exporter);
  if (in.run.report.headerBuilt)
    in.header = ReadHeaderFields(in.run.header, state.station.channelType);
  for (int b = 0; b < 5; ++b) {
    in.bands[b].band = b + 1;
    in.bands[b].seen = in.run.bands[b];
    in.bands[b].report = in.run.report.bands.bands[b];
  }
  const std::vector<std::string> names = exporter.Finish();
  if (!exporter.problem().empty()) {
    result.error = exporter.problem();
    return result;
  }
  if (exporter.Stopped()) {
    result.error = path + ": interrupted, nothing kept";
    return result;
  }
  const std::string skip = in.SkipReason();
  if (!skip.empty()) {
    result.lines.push_back(path + ": skipped: " + skip + ", nothing written");
    return result;
  }
  result.complete = in.Complete();
  std::string line = path + (result.complete ? ": exported whole" : ": exported in part");
  line += Summary(in);
  result.lines.push_back(line);
  for (const std::string& name : names)
    result.lines.push_back("  wrote " + name);
  return result;
}

} // namespace pyx::k7

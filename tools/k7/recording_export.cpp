#include "tools/k7/recording_export.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "tools/k7/band_end_text.h"
#include "tools/k7/band_table.h"
#include "tools/k7/csv_writer.h"
#include "tools/k7/mseed_writer.h"
#include "tools/k7/recording_paths.h"
#include "tools/k7/stationxml_writer.h"
#include "tools/k7/stored_station.h"

namespace pyx::k7 {

std::string BandOutputName(const std::string& base, int band, ExportFormat format) {
  return base + "." + Band(band).outputName + (format == ExportFormat::kCsv ? ".csv" : ".mseed");
}

std::string StationXmlName(const std::string& base) {
  return base + ".xml";
}

namespace {

std::string CannotWrite(const OutputFile& file) {
  return file.path() + ": cannot be written: " + file.error();
}

// One band's file with its writer, made at the band's first delivered record.
struct BandOutput {
  BandOutput(const std::string& folder, const std::string& name) : file(folder, name) {}
  OutputFile file;
  std::unique_ptr<MiniSeedBandWriter> mseed;
  std::unique_ptr<CsvBandWriter> csv;
};

// What one band's run saw and wrote.
struct BandExport {
  RecordingRun run;
  std::optional<HeaderFields> header;
  std::string station; // the station code
  std::unique_ptr<BandOutput> output;
  std::string problem;            // a file could not be written, or the station code does not fit
  std::vector<SegmentMark> marks; // as the host received them, for the band's segments in time
  std::int64_t scans = 0;
};

// Where the station of this header stood, from --stations; nullptr where no row says.
const StationPosition* PositionOf(const ExportSettings& settings, const HeaderFields& header) {
  return settings.stations == nullptr ? nullptr
                                      : settings.stations->Find(header.station, header.line);
}

// Degrees east to add to the recorded azimuths: the station's declination where one is given.
double Declination(const ExportSettings& settings, const HeaderFields& header) {
  const StationPosition* p = PositionOf(settings, header);
  return p != nullptr && p->declination ? *p->declination : 0.0;
}

// The note for a recording whose StationXML cannot be written for want of a position.
std::string PositionNeeded(const std::string& path, const ExportSettings& settings,
                           const HeaderFields& header) {
  const std::string which =
      "station " + std::to_string(header.station) + " on line \"" + header.line + "\"";
  if (settings.stations == nullptr) {
    return path + ": no StationXML: it needs the position of " + which +
           ", given with --stations FILE.csv";
  }
  return path + ": no StationXML: " + settings.stations->path() + " has no row for " + which;
}

// Feeds one band's writer, call by call.
class BandExporter final : public RecordingObserver {
public:
  BandExporter(int band, const ExportSettings& settings, ConverterState& state,
               const std::string& path, BandExport& result, RecordingObserver* progress)
      : band_(band), settings_(settings), state_(state), path_(path), result_(result),
        progress_(progress) {}

  void OnBandOpened(int band, bool, std::uint64_t) override {
    if (band == band_) segmentStart_ = state_.report.start + settings_.clockOffset;
  }

  void OnMark(int band, std::int32_t record, std::int32_t mark, std::int32_t flag) override {
    if (band != band_) return;
    result_.marks.push_back({record, mark, flag, result_.scans});
    const std::int64_t seconds = mark + settings_.clockOffset;
    segmentStart_ = seconds;
    if (BandOutput* o = result_.output.get()) {
      if (o->mseed) o->mseed->StartSegment(seconds);
      if (o->csv) o->csv->StartSegment(seconds);
    }
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != band_) return;
    result_.scans += scans;
    if (Stopped() || !result_.problem.empty()) return;
    BandOutput* o = result_.output ? result_.output.get() : Open();
    if (o == nullptr) return;
    if (o->mseed) o->mseed->Append(words, channels, scans);
    if (o->csv) o->csv->Append(values, channels, scans);
    if (!o->file.ok()) result_.problem = CannotWrite(o->file);
  }

  void OnBytesRead(std::uint64_t bytes) override {
    if (progress_) progress_->OnBytesRead(bytes);
  }

  bool Stopped() const { return settings_.stop != nullptr && settings_.stop->load(); }

private:
  BandOutput* Open() {
    // The converter filled the header before the first band.
    result_.header = ReadHeaderFields(state_.header, state_.station.channelType);
    const HeaderFields& header = *result_.header;
    // The station code from the number the database stores, not from the header's 32-bit field.
    std::string why;
    const std::optional<std::string> code = StoredStationCode(ReadStoredRow(path_), why);
    if (!code) {
      result_.problem = path_ + ": " + why;
      return nullptr;
    }
    result_.station = *code;
    const std::string base = BaseName(path_);
    auto o =
        std::make_unique<BandOutput>(settings_.out, BandOutputName(base, band_, settings_.format));
    if (!o->file.ok()) {
      result_.problem = CannotWrite(o->file);
      return nullptr;
    }
    const std::vector<std::string> codes =
        ChannelCodes(header.channels, band_, Declination(settings_, header));
    if (settings_.format == ExportFormat::kMiniSeed) {
      std::vector<StreamCodes> streams;
      for (const std::string& c : codes)
        streams.push_back({settings_.network, result_.station, LocationCode(band_), c});
      o->mseed = std::make_unique<MiniSeedBandWriter>(o->file, streams, Band(band_).rate,
                                                      settings_.packChannelsAtOnce);
      o->mseed->StartSegment(segmentStart_);
    } else {
      std::vector<CsvColumn> columns;
      for (const HeaderChannel& c : header.channels) {
        const ChannelScale scale = ScaleOf(c, settings_.units, settings_.coils);
        columns.push_back(
            {c.Name() + " (" + codes[c.number - 1] + ") [" + scale.unit + "]", scale.divisor});
      }
      o->csv = std::make_unique<CsvBandWriter>(o->file, columns, Band(band_).rate);
      o->csv->StartSegment(segmentStart_);
    }
    result_.output = std::move(o);
    return result_.output.get();
  }

  int band_;
  const ExportSettings& settings_;
  ConverterState& state_;
  const std::string& path_;
  BandExport& result_;
  RecordingObserver* progress_;
  std::int64_t segmentStart_ = 0;
};

} // namespace

struct RecordingExport::Bands {
  std::array<BandExport, 5> band;
  // Held while one band's run reads the recording database: concurrent readers of one database
  // can find its lock taken on Windows (SQLite answers busy at once, and the converter waits for
  // nothing), so the five runs read it one after the other. Released when the run opens its
  // first band file, by when the database is closed again.
  std::atomic_flag database = ATOMIC_FLAG_INIT;
};

namespace {

class DatabaseTurn final : public RecordingObserver {
public:
  DatabaseTurn(std::atomic_flag& flag, RecordingObserver& next) : flag_(flag), next_(next) {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~DatabaseTurn() override { Release(); }
  void Release() {
    if (held_) flag_.clear(std::memory_order_release);
    held_ = false;
  }
  void OnBandOpened(int band, bool opened, std::uint64_t size) override {
    Release();
    next_.OnBandOpened(band, opened, size);
  }
  void OnMark(int band, std::int32_t record, std::int32_t seconds, std::int32_t flag) override {
    next_.OnMark(band, record, seconds, flag);
  }
  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    next_.OnRecord(band, words, values, channels, scans);
  }
  void OnBytesRead(std::uint64_t bytes) override { next_.OnBytesRead(bytes); }

private:
  std::atomic_flag& flag_;
  RecordingObserver& next_;
  bool held_ = true;
};

} // namespace

RecordingExport::RecordingExport(std::string path, const ExportSettings& settings)
    : path_(std::move(path)), settings_(&settings), bands_(std::make_unique<Bands>()) {}
RecordingExport::~RecordingExport() = default;
RecordingExport::RecordingExport(RecordingExport&&) noexcept = default;
RecordingExport& RecordingExport::operator=(RecordingExport&&) noexcept = default;

void RecordingExport::RunBand(int band, ConverterState& state, RecordingObserver* progress) {
  BandExport& b = bands_->band[band - 1];
  BandExporter exporter(band, *settings_, state, path_, b, progress);
  {
    DatabaseTurn turn(bands_->database, exporter);
    b.run = RunRecording(path_, state, &turn, band);
  }
  if (b.run.report.headerBuilt && !b.header) {
    b.header = ReadHeaderFields(b.run.header, state.station.channelType);
  }
  BandOutput* o = b.output.get();
  if (o == nullptr || !b.problem.empty()) return;
  const bool ok = o->mseed ? o->mseed->Finish() : o->csv->Finish();
  if (!ok) {
    b.problem = o->file.error().empty() ? o->file.path() + ": libmseed could not pack it"
                                        : CannotWrite(o->file);
  }
}

namespace {

// One line per band whose segments overlap: how many, by how much, and what was written.
std::vector<std::string> OverlapWarnings(const Inspection& in,
                                         const std::array<BandExport, 5>& bands) {
  std::vector<std::string> lines;
  if (!in.header) return lines;
  for (int b = 0; b < 5; ++b) {
    BandInspection band = in.bands[b];
    band.marks = bands[b].marks;
    PlaceSegments(band, in.header->start);
    const JoinTally tally = TallyJoins(band.joins);
    if (tally.overlaps == 0) continue;
    const auto rate = static_cast<std::int64_t>(Band(band.band).rate);
    lines.push_back("  warning: band " + std::to_string(band.band) + ": " +
                    std::to_string(tally.overlaps) +
                    (tally.overlaps == 1 ? " overlap" : " overlaps") + " between segments, " +
                    SampleSeconds(tally.overlapSamples, rate) + " s" +
                    (tally.overlaps == 1 ? "" : " in all") + " (" + Grouped(tally.overlapSamples) +
                    " samples per channel); written as received: every sample at its "
                    "segment's time, the overlapping ones too");
  }
  return lines;
}

} // namespace

ExportResult RecordingExport::Finish() {
  ExportResult result;
  result.path = path_;
  const ExportSettings& settings = *settings_;
  std::array<BandExport, 5>& bands = bands_->band;

  // One inspection of the recording from the five runs: each band as its own run saw it.
  Inspection in;
  in.path = path_;
  in.run = bands[0].run;
  in.header = bands[0].header;
  for (int b = 0; b < 5; ++b) {
    in.bands[b].band = b + 1;
    in.bands[b].seen = bands[b].run.bands[b];
    in.bands[b].report = bands[b].run.report.bands.bands[b];
    in.run.bands[b] = bands[b].run.bands[b];
    in.run.report.bands.bands[b] = bands[b].run.report.bands.bands[b];
    in.run.report.interrupted = in.run.report.interrupted || bands[b].run.report.interrupted;
    if (!bands[b].problem.empty() && result.error.empty()) result.error = bands[b].problem;
  }
  const bool stopped = settings.stop != nullptr && settings.stop->load();

  std::unique_ptr<OutputFile> xml;
  std::array<bool, 5> written{};
  const HeaderFields* header = nullptr;
  std::string station;
  for (int b = 0; b < 5; ++b) {
    if (!bands[b].output) continue;
    written[b] = true;
    header = &*bands[b].header;
    station = bands[b].station;
  }
  const StationPosition* position = header != nullptr ? PositionOf(settings, *header) : nullptr;
  const bool positionNeeded = settings.format == ExportFormat::kMiniSeed && header != nullptr &&
                              position == nullptr && result.error.empty() && !stopped;
  if (positionNeeded) result.notes.push_back(PositionNeeded(path_, settings, *header));
  if (settings.format == ExportFormat::kMiniSeed && position != nullptr && result.error.empty() &&
      !stopped) {
    StationXmlInput x;
    x.position = *position;
    x.declination = position->declination.value_or(0.0);
    x.coils = settings.coils;
    x.network = settings.network;
    x.station = station;
    x.header = *header;
    x.header.start = static_cast<std::int32_t>(header->start + settings.clockOffset);
    x.lineName = header->line;
    x.bandsWritten = written;
    // The document's creation time is the recording database's, so that the same recording
    // always gives the same bytes.
    x.created = ModificationSeconds(path_);
    xml = std::make_unique<OutputFile>(settings.out, StationXmlName(BaseName(path_)));
    xml->Write(StationXml(x));
    if (!xml->ok()) result.error = CannotWrite(*xml);
  }
  if (stopped && result.error.empty()) result.error = path_ + ": interrupted, nothing kept";
  if (!result.error.empty()) return result; // every file goes with its object

  std::vector<std::string> names;
  std::vector<OutputFile*> files;
  for (BandExport& b : bands) {
    if (b.output) files.push_back(&b.output->file);
  }
  if (xml) files.push_back(xml.get());
  for (OutputFile* f : files) {
    if (!f->Commit()) {
      result.error = CannotWrite(*f);
      return result;
    }
    names.push_back(f->path());
  }

  const std::string skip = in.SkipReason();
  if (!skip.empty()) {
    result.lines.push_back(path_ + ": skipped: " + skip + ", nothing written");
    return result;
  }
  const bool whole = in.Complete();
  result.complete = whole && !positionNeeded;
  std::string line = path_ + (whole ? ": exported whole" : ": exported in part");
  for (const BandInspection& b : in.bands) {
    // Every band that ended early or has nothing exported, an empty file among them.
    if (b.report.end != BandEnd::kEndOfFile || b.report.delivered == 0) {
      line += "\n  band " + std::to_string(b.band) + ": " + DescribeExportedEnd(b.report);
    }
  }
  result.lines.push_back(line);
  for (const std::string& warning : OverlapWarnings(in, bands))
    result.lines.push_back(warning);
  for (const std::string& name : names)
    result.lines.push_back("  wrote " + name);
  return result;
}

ExportResult ExportRecording(const std::string& path, const ExportSettings& settings,
                             ConverterState& state, RecordingObserver* progress) {
  RecordingExport e(path, settings);
  for (int band = 1; band <= 5; ++band)
    e.RunBand(band, state, progress);
  return e.Finish();
}

} // namespace pyx::k7

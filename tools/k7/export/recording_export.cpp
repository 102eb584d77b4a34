#include "tools/k7/export/recording_export.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/file_times.h"
#include "platform/worker_threads.h"
#include "tools/k7/export/export_selection.h"
#include "tools/k7/export/formats/band_writer.h"
#include "tools/k7/export/formats/channel_codes.h"
#include "tools/k7/export/formats/day_file_merge.h"
#include "tools/k7/export/formats/export_formats.h"
#include "tools/k7/export/formats/network_stationxml.h"
#include "tools/k7/export/formats/sds_day_files.h"
#include "tools/k7/export/formats/stationxml_writer.h"
#include "tools/k7/output/output_set.h"
#include "tools/k7/run/band_end_text.h"
#include "tools/k7/run/band_table.h"
#include "tools/k7/run/quoted_bytes.h"
#include "tools/k7/run/recording_paths.h"
#include "tools/k7/run/sample_times.h"
#include "tools/k7/run/stored_station.h"
#include "tools/k7/run/valid_text.h"

namespace pyx::k7 {

namespace {

// What one band's run saw and wrote.
struct BandExport {
  RecordingRun run;
  std::optional<HeaderFields> header;
  std::string station; // the station code
  // The band's writer in the export's format, with its files, made at the band's first delivered
  // record to be written: the band's one file, or (SDS) a file per stream and day.
  std::unique_ptr<BandWriter> output;
  std::string problem; // a file could not be written, or the station code does not fit
  std::int64_t scans = 0;
  std::vector<std::string> made; // folders made for its files (SDS)
  // The first and last sample written (the network's StationXML).
  std::optional<SampleSpan> span;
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

// Why a recording's StationXML cannot be written for want of a position.
std::string PositionWanted(const ExportSettings& settings, const HeaderFields& header) {
  const std::string which =
      "station " + std::to_string(header.station) + " on line \"" + Quoted(header.line) + "\"";
  if (settings.stations == nullptr) {
    return "it needs the position of " + which + ", given with --stations FILE.csv";
  }
  return settings.stations->path() + " has no row for " + which;
}

// The note for a recording whose StationXML cannot be written for want of a position.
std::string PositionNeeded(const std::string& path, const ExportSettings& settings,
                           const HeaderFields& header) {
  return path + ": no StationXML: " + PositionWanted(settings, header);
}

// "1203, 1204"; "none" for a task of recordings whose station could not be read when planned.
std::string JoinedCodes(const std::vector<std::string>& codes) {
  std::string joined;
  for (const std::string& code : codes) {
    if (!code.empty()) joined += (joined.empty() ? "" : ", ") + code;
  }
  return joined.empty() ? "none" : joined;
}

// Feeds one band's writer, call by call.
class BandExporter final : public RecordingObserver {
public:
  BandExporter(int band, const ExportSettings& settings, ConverterState& state,
               const std::string& path, BandExport& result, std::vector<std::string>& made,
               RecordingObserver* progress)
      : band_(band), settings_(settings), state_(state), path_(path), result_(result), made_(made),
        progress_(progress) {}

  void OnBandOpened(int band, bool, std::uint64_t) override {
    if (band != band_) return;
    start_ = StartOfRecording(state_.given->row, state_.report.start);
    segmentStart_ = start_.seconds + settings_.clockOffset;
    scanInSegment_ = toldInSegment_ = 0;
    segmentSpanned_ = false;
  }

  void OnMark(int band, std::int32_t /*record*/, std::int32_t mark,
              std::int32_t /*flag*/) override {
    if (band != band_) return;
    const std::int64_t seconds = start_.Of(mark) + settings_.clockOffset;
    segmentStart_ = seconds;
    scanInSegment_ = toldInSegment_ = 0;
    segmentSpanned_ = false;
    if (result_.output) result_.output->StartSegment(seconds);
  }

  void OnRecord(int band, const std::int32_t* words, const float* values, std::int32_t channels,
                std::int32_t scans) override {
    if (band != band_) return;
    result_.scans += scans;
    if (Stopped() || !result_.problem.empty()) return;
    // Only the scans in the selection's window; those passed over keep the next ones' times.
    const std::int64_t first = scanInSegment_;
    scanInSegment_ += scans;
    const ScanRange in = ScansInWindow(settings_.selection, segmentStart_ * kMicrosPerSecond,
                                       static_cast<std::int64_t>(Band(band_).rate), first, scans);
    if (in.begin == in.end) return;
    BandWriter* o = result_.output ? result_.output.get() : Open();
    if (o == nullptr) return;
    const std::int64_t passed = first + in.begin - toldInSegment_;
    const auto at = static_cast<std::size_t>(in.begin) * static_cast<std::size_t>(channels);
    const auto count = static_cast<std::int32_t>(in.end - in.begin);
    if (passed > 0) o->Skip(passed);
    o->Append(words + at, values + at, channels, count);
    toldInSegment_ = first + in.end;
    Span(first + in.begin, first + in.end - 1);
    result_.problem = o->Problem();
  }

  void OnBytesRead(std::uint64_t bytes) override {
    if (progress_) progress_->OnBytesRead(bytes);
  }

  bool Stopped() const { return settings_.stop != nullptr && settings_.stop->load(); }
  // (SDS) Whether a recording of station `code` belongs to the task's groups, where it has some.
  bool InGroup(const std::string& code) const {
    if (settings_.layout != OutputLayout::kSds || settings_.groupStations == nullptr) return true;
    const std::vector<std::string>& stations = *settings_.groupStations;
    return std::find(stations.begin(), stations.end(), code) != stations.end();
  }
  bool StopRequested() const override { return Stopped(); }

private:
  BandWriter* Open() {
    // The converter filled the header before the first band.
    result_.header = ReadHeaderFields(state_.header, state_.station.channelType, state_.given->row);
    const HeaderFields& header = *result_.header;
    // The station code from the number the database stores, not from the header's 32-bit field:
    // the row the converter was given, the recording's one read of it.
    std::string why;
    const std::optional<std::string> code = StoredStationCode(state_.given->row, why);
    if (!code) {
      result_.problem = path_ + ": " + why;
      return nullptr;
    }
    if (!InGroup(*code)) {
      result_.problem = path_ + ": station " + *code +
                        " is not a station its task was planned for (" +
                        JoinedCodes(*settings_.groupStations) +
                        "): the database changed between the run's reads of it";
      return nullptr;
    }
    result_.station = *code;
    BandWriterRequest request;
    request.path = path_;
    request.base = BaseName(path_);
    request.band = band_;
    request.rate = Band(band_).rate;
    request.layout = settings_.layout;
    request.out = settings_.out;
    request.temporaryOwner = settings_.temporaryOwner;
    request.made = &made_;
    request.header = &header;
    request.channels = ChannelCodes(header.channels, band_, Declination(settings_, header));
    request.network = settings_.network;
    request.station = result_.station;
    request.units = settings_.units;
    request.coils = settings_.coils;
    request.packChannelsAtOnce = settings_.packChannelsAtOnce;
    result_.output = FormatRow(settings_.format).makeBandWriter(request, result_.problem);
    if (!result_.output) return nullptr;
    result_.output->StartSegment(segmentStart_);
    return result_.output.get();
  }

  // The band's written samples span those of segment scans `from` to `to` too.
  void Span(std::int64_t from, std::int64_t to) {
    const auto rate = static_cast<std::int64_t>(Band(band_).rate);
    const EpochTime first = SampleNanos(segmentStart_, from, rate);
    const EpochTime last = SampleNanos(segmentStart_, to, rate);
    if (!result_.span) result_.span = SampleSpan{first, last, 0};
    result_.span->first = std::min(result_.span->first, first);
    result_.span->last = std::max(result_.span->last, last);
    if (!segmentSpanned_) ++result_.span->segments;
    segmentSpanned_ = true;
  }

  int band_;
  const ExportSettings& settings_;
  ConverterState& state_;
  const std::string& path_;
  BandExport& result_;
  std::vector<std::string>& made_;
  RecordingObserver* progress_;
  RecordingStart start_; // of the recording, once its band is opened
  std::int64_t segmentStart_ = 0;
  std::int64_t scanInSegment_ = 0; // scans of the segment delivered before the next record
  std::int64_t toldInSegment_ = 0; // scans of the segment the writer was given or passed over
  bool segmentSpanned_ = false;    // samples of the segment written
};

} // namespace

struct RecordingExport::Bands {
  Bands() = default;
  Bands(const Bands&) = delete;
  Bands& operator=(const Bands&) = delete;
  // The folders made for files that were not committed go after the files.
  ~Bands() {
    std::vector<std::string> made;
    for (BandExport& b : band) {
      b.output.reset();
      made.insert(made.end(), b.made.begin(), b.made.end());
    }
    RemoveEmptyFolders(std::move(made));
  }
  std::array<BandExport, 5> band;
  // The recording's one read of its station row, made by the first band's run to begin and
  // given to every band's run, so that all of them, and the StationXML, see one committed row.
  WorkerMutex readLock;
  bool read = false;
  StationReading reading;
};

RecordingExport::RecordingExport(std::string path, const ExportSettings& settings)
    : path_(std::move(path)), settings_(&settings), bands_(std::make_unique<Bands>()) {}
RecordingExport::~RecordingExport() = default;
RecordingExport::RecordingExport(RecordingExport&&) noexcept = default;
RecordingExport& RecordingExport::operator=(RecordingExport&&) noexcept = default;

void RecordingExport::RunBand(int band, ConverterState& state, RecordingObserver* progress) {
  if (!settings_->selection.Band(band)) return; // its file is not read
  BandExport& b = bands_->band[band - 1];
  {
    const WorkerMutex::Hold hold(bands_->readLock);
    if (!bands_->read) ReadStation(path_, state.database, bands_->reading);
    bands_->read = true;
  }
  BandExporter exporter(band, *settings_, state, path_, b, b.made, progress);
  const StationReadFor read(state, &bands_->reading, nullptr);
  b.run = RunRecording(path_, state, &exporter, band);
  if (b.run.report.headerBuilt && !b.header) {
    b.header = ReadHeaderFields(b.run.header, state.station.channelType, bands_->reading.row);
  }
  BandWriter* o = b.output.get();
  if (o == nullptr || !b.problem.empty()) return;
  o->Finish();
  b.problem = o->Problem();
}

namespace {

// One line per band whose segments overlap: how many, by how much, and what was written.
std::vector<std::string> OverlapWarnings(const Inspection& in) {
  std::vector<std::string> lines;
  if (!in.header) return lines;
  for (int b = 0; b < 5; ++b) {
    BandInspection band = in.bands[b];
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

// The names of the recording's output set that this export did not write, removed: what an
// earlier export of it left (a band it had then). Nothing but the set's own names is touched.
// Returns the lines that say so.
std::vector<std::string> RemoveStaleOutputs(const std::string& path, const ExportSettings& settings,
                                            const std::vector<std::string>& written) {
  std::vector<std::string> lines;
  for (const std::string& name : OutputSet(BaseName(path), settings.format)) {
    if (std::find(written.begin(), written.end(), name) != written.end()) continue;
    const std::string stale = OutputPath(settings.out, name);
    std::error_code ec;
    if (std::filesystem::remove(stale, ec)) lines.push_back("  removed " + stale);
  }
  return lines;
}

} // namespace

namespace {

// One inspection of the recording from the five runs: each band as its own run saw it, the station
// row and the header from the recording's one read of the row (`reading`, the account of which
// goes with it). The first problem of a band's run goes into `error`.
Inspection CombineBandRuns(const std::string& path, const ExportSelection& selection,
                           const std::array<BandExport, 5>& bands, const StationReading& reading,
                           std::string& error) {
  int firstRun = 0;
  while (firstRun < 4 && !selection.Band(firstRun + 1))
    ++firstRun;
  Inspection in;
  in.path = path;
  in.row = reading.row;
  TakeStationAccount(in, reading);
  in.run = bands[firstRun].run;
  in.header = bands[firstRun].header;
  for (int b = 0; b < 5; ++b) {
    in.bands[b].band = b + 1;
    in.bands[b].seen = bands[b].run.bands[b];
    in.bands[b].report = bands[b].run.report.bands.bands[b];
    in.bands[b].marks = bands[b].run.bands[b].marks;
    in.run.bands[b] = bands[b].run.bands[b];
    in.run.report.bands.bands[b] = bands[b].run.report.bands.bands[b];
    in.run.report.interrupted = in.run.report.interrupted || bands[b].run.report.interrupted;
    if (!bands[b].problem.empty() && error.empty()) error = bands[b].problem;
  }
  return in;
}

// The StationXML document of the streams written (miniSEED only), under its temporary name; null
// when there is none to write. A station without a known position gets none: `positionNeeded` is
// set and a note says what would give it one. A file that cannot be written sets the error. Where
// a text of the user's files in it had to be made valid, `replaced` says so, for the notes once
// the document is in place.
std::unique_ptr<OutputFile> WriteStationXml(const std::string& path, const ExportSettings& settings,
                                            const std::array<BandExport, 5>& bands,
                                            ExportResult& result, bool& positionNeeded,
                                            ReplacedTexts& replaced, std::string& document) {
  positionNeeded = false;
  std::array<bool, 5> written{};
  const BandExport* last = nullptr;
  for (int b = 0; b < 5; ++b) {
    if (!bands[b].output) continue;
    written[b] = true;
    last = &bands[b];
  }
  if (!FormatRow(settings.format).writesStationXml || last == nullptr) return nullptr;
  const HeaderFields& header = *last->header;
  const StationPosition* position = PositionOf(settings, header);
  if (position == nullptr) {
    positionNeeded = true;
    result.notes.push_back(PositionNeeded(path, settings, header));
    return nullptr;
  }
  StationXmlInput x;
  x.position = *position;
  x.declination = position->declination.value_or(0.0);
  x.coils = settings.coils;
  x.network = settings.network;
  x.station = last->station;
  x.header = header;
  x.header.start.seconds = header.start.seconds + settings.clockOffset;
  // The two texts of the user's files in the document, made valid text, and one note when that
  // changed either.
  x.lineName = replaced.Valid(header.line, "the line name of " + path);
  if (position->site) {
    x.position.site =
        replaced.Valid(*position->site, "the site name of " + settings.stations->path() + " line " +
                                            std::to_string(position->row));
  }
  x.bandsWritten = written;
  // The document's creation time is the recording database's, so that the same recording always
  // gives the same bytes.
  x.created = ModificationSeconds(path.c_str());
  auto xml = std::make_unique<OutputFile>(settings.out, StationXmlName(BaseName(path)),
                                          settings.temporaryOwner);
  document = StationXml(x);
  xml->Write(document);
  if (!xml->ok()) result.error = CannotWrite(*xml);
  return xml;
}

// What the recording's export holds, as its names tell, and its files in the order they are
// committed (band files, then the StationXML).
OutputContents CollectOutputs(const std::string& path, const ExportSettings& settings,
                              std::array<BandExport, 5>& bands, OutputFile* xml,
                              std::vector<OutputFile*>& files) {
  OutputContents set;
  set.layout = settings.layout;
  set.format = settings.format;
  set.base = BaseName(path);
  set.stationXml = xml != nullptr;
  for (int b = 0; b < 5; ++b) {
    BandWriter* o = bands[b].output.get();
    if (o == nullptr) continue;
    set.bands[b] = true;
    for (OutputFile* f : o->Files())
      files.push_back(f);
    const SdsDayFiles* dayFiles = o->DayFiles();
    if (dayFiles == nullptr) continue;
    for (std::size_t s = 0; s < dayFiles->streams().size(); ++s) {
      const std::vector<std::int64_t> days = dayFiles->Days(s);
      set.streams.push_back({dayFiles->streams()[s], {days.begin(), days.end()}});
    }
  }
  if (xml != nullptr) files.push_back(xml);
  return set;
}

// (SDS) The day file of one stream and day, as the recording commits it.
struct DayFileCommit {
  std::string name;                 // relative to the output folder
  RecordOrigins origins;            // who wrote its records
  const OutputFile* file = nullptr; // the file that becomes it
};

// (SDS) A day file there already and its merge with the recording's records of its stream and day.
struct PendingMerge {
  std::size_t commit = 0;               // in the recording's commits
  std::size_t file = 0;                 // in its files
  bool before = false;                  // the run committed the day file
  std::optional<RecordOrigins> origins; // (before) who wrote its records
  std::string kept;                     // where an earlier attempt kept it; empty: none
  std::unique_ptr<OutputFile> into;
  DayFileMerge merge;
  DayFileMergeResult answer;
};

// (SDS) Every day file of the recording that is there already, merged with it (day_file_merge.h)
// into a file of its own under a temporary name, which takes the day file's place in `files` and
// replaces the day file when committed (`merged`); the others are committed as written. A day file
// this run committed is there already, one an earlier attempt of this task committed is not (this
// attempt writes it again), and one an earlier attempt replaced is there as that attempt kept it
// (output_ledger.h). The merges of the day files run on up to `settings.mergeWorkers` threads;
// their answers are taken in the order of the day files, so that what is said and kept does not
// depend on them. False, with `error` set, where a day file cannot be merged or holds the
// recording already (without --overwrite): nothing kept. Each overlap with another recording's
// records is a note.
bool MergeDayFiles(const std::string& path, const ExportSettings& settings, const Inspection& in,
                   const std::array<BandExport, 5>& bands, std::vector<OutputFile*>& files,
                   std::vector<std::unique_ptr<OutputFile>>& merged,
                   std::vector<DayFileCommit>& commits, ExportResult& result) {
  if (settings.layout != OutputLayout::kSds || !in.header) return true;
  const std::uint32_t me = settings.claims != nullptr ? settings.claims->Number(path) : 1;
  std::array<std::optional<BandCoverage>, 5> own;
  std::vector<PendingMerge> pending;
  for (int b = 0; b < 5; ++b) {
    const SdsDayFiles* dayFiles = bands[b].output ? bands[b].output->DayFiles() : nullptr;
    if (dayFiles == nullptr) continue;
    const std::vector<StreamCodes>& streams = dayFiles->streams();
    for (std::size_t s = 0; s < streams.size(); ++s) {
      for (const std::int64_t day : dayFiles->Days(s)) {
        const auto at = std::find(files.begin(), files.end(), dayFiles->File(s, day));
        if (at == files.end()) continue;
        OutputFile& written = **at;
        PendingMerge m;
        m.commit = commits.size();
        m.file = static_cast<std::size_t>(at - files.begin());
        commits.push_back({SdsDayFileName(streams[s], day), {}, &written});
        const std::string& name = commits.back().name;
        if (settings.claims != nullptr) m.origins = settings.claims->Committed(name);
        m.before = m.origins.has_value();
        // What the day file was before this task: kept by an earlier attempt that replaced it.
        if (!m.before && settings.ledger != nullptr) m.kept = settings.ledger->Kept(written.path());
        std::error_code ec;
        const bool there =
            m.before || !m.kept.empty() ||
            ((settings.ledger == nullptr || !settings.ledger->Earlier(written.path())) &&
             std::filesystem::symlink_status(written.path(), ec).type() !=
                 std::filesystem::file_type::not_found);
        if (!there) {
          commits.back().origins.Add(me, written.written() / kMiniSeedRecordBytes);
          continue;
        }
        // Only a regular file is merged and replaced, never a link, whatever it points to.
        if (m.kept.empty() && std::filesystem::symlink_status(written.path(), ec).type() !=
                                  std::filesystem::file_type::regular) {
          result.error = path + ": its day file " + OutputPath(settings.out, name) +
                         " is not a regular file (a link, a folder or a device); a day file is "
                         "merged with miniSEED records only, nothing kept";
          return false;
        }
        if (!written.Close()) {
          result.error = CannotWrite(written);
          return false;
        }
        if (!own[b]) {
          BandInspection band = in.bands[b];
          PlaceSegments(band, in.header->start);
          own[b] = CoverageOf(streams, band.segments, static_cast<std::int64_t>(Band(b + 1).rate),
                              settings.clockOffset);
        }
        const std::filesystem::path final(written.path());
        m.into = std::make_unique<OutputFile>(final.parent_path().string(),
                                              final.filename().string(), settings.temporaryOwner);
        m.merge.there = m.kept.empty() ? written.path() : m.kept;
        m.merge.added = written.temporaryPath();
        m.merge.adder = me;
        m.merge.own = &*own[b];
        m.merge.replaceOwn = settings.overwrite;
        pending.push_back(std::move(m));
      }
    }
  }
  std::atomic<std::size_t> next{0};
  const auto work = [&](int) {
    for (std::size_t k = next.fetch_add(1); k < pending.size(); k = next.fetch_add(1)) {
      PendingMerge& m = pending[k];
      m.merge.origins = m.origins ? &*m.origins : nullptr;
      MergeDayFile(m.merge, *m.into, m.answer);
    }
  };
  RunWorkers(static_cast<int>(std::min<std::size_t>(
                 pending.size(), static_cast<std::size_t>(std::max(settings.mergeWorkers, 1)))),
             work, nullptr, 1000);
  std::vector<std::string> notes;
  for (PendingMerge& m : pending) {
    DayFileCommit& commit = commits[m.commit];
    const std::string shown = OutputPath(settings.out, commit.name);
    const DayFileMergeResult& answer = m.answer;
    if (!answer.problem.empty()) {
      result.error = path + ": its day file " + shown + " " + answer.problem +
                     "; a day file is merged with miniSEED records only, nothing kept";
      return false;
    }
    if (answer.alreadyThere) {
      const MiniSeedRecordSpan& r = *answer.alreadyThere;
      result.error = path + ": already in the archive: its day file " + shown +
                     " holds its records (" + StreamName(r.codes) + " from " + MicrosText(r.first) +
                     " to " + MicrosText(r.last) + "); --overwrite replaces them, nothing kept";
      return false;
    }
    if (!m.into->ok()) {
      result.error = CannotWrite(*m.into);
      return false;
    }
    if (!m.before && settings.ledger != nullptr) {
      result.error = settings.ledger->Keeping(files[m.file]->path());
      if (!result.error.empty()) return false;
    }
    for (const DayFileOverlap& o : answer.overlaps) {
      const std::string other =
          o.origin == 0 ? "the records of an earlier export" : settings.claims->Recording(o.origin);
      notes.push_back(path + ": overlaps " + other + " in " + StreamName(o.codes) + " from " +
                      MicrosText(o.first) + " to " + MicrosText(o.last) +
                      "; both kept, every record at its time");
    }
    commit.origins = std::move(m.answer.origins);
    commit.file = m.into.get();
    files[m.file] = m.into.get();
    merged.push_back(std::move(m.into));
  }
  result.notes.insert(result.notes.end(), notes.begin(), notes.end());
  return true;
}

// Every file renamed into place (one of the same name replaced only with --overwrite, where the
// ledger holds it as an earlier attempt's of this task, or by the day file merged with it,
// `merged`); false, with `error` set, at the first that cannot be (the rest go with their
// objects).
bool CommitFiles(const std::vector<OutputFile*>& files, bool replace, OutputLedger* ledger,
                 const std::vector<std::unique_ptr<OutputFile>>& merged, std::string& error) {
  if (ledger != nullptr) {
    std::vector<std::string> paths;
    for (const OutputFile* f : files)
      paths.push_back(f->path());
    error = ledger->Committing(paths);
    if (!error.empty()) return false;
  }
  for (OutputFile* f : files) {
    const bool mergedHere =
        std::any_of(merged.begin(), merged.end(),
                    [&](const std::unique_ptr<OutputFile>& m) { return m.get() == f; });
    if (!f->Commit(replace || mergedHere || (ledger != nullptr && ledger->Earlier(f->path())))) {
      error = CannotWrite(*f);
      return false;
    }
  }
  return true;
}

// "band 5 has no file", "bands 4, 5 have no file": the selected bands without a file; empty
// when every one has its file.
std::string BandsWithoutFile(const Inspection& in, const ExportSelection& selection) {
  std::string numbers;
  int count = 0;
  for (const BandInspection& b : in.bands) {
    if (!selection.Band(b.band) || b.report.end != BandEnd::kFileMissing) continue;
    numbers += (count++ == 0 ? "" : ", ") + std::to_string(b.band);
  }
  if (count == 0) return "";
  return (count == 1 ? "band " : "bands ") + numbers +
         (count == 1 ? " has no file" : " have no file");
}

// The recording's line: what was written and, where that is not all of the recording, what was
// not, so that the line never claims more than the files hold and says what makes the exit
// status 1 (a band that ended early has a line of its own below it, which says where).
// "exported whole": every selected band's file there and exported to its end (the window takes no
// part in it), and the StationXML where the format has one; "exported in part": a band ended
// early; "exported 3 bands": those bands' files to their ends, and something else not written.
std::string ExportLine(const Inspection& in, const ExportSettings& settings,
                       const std::array<bool, 5>& bandsWritten, bool positionNeeded,
                       bool complete) {
  const ExportSelection& selection = settings.selection;
  const auto written = std::count(bandsWritten.begin(), bandsWritten.end(), true);
  bool endedEarly = in.run.report.interrupted;
  for (const BandInspection& b : in.bands) {
    if (selection.Band(b.band) && b.report.end != BandEnd::kEndOfFile &&
        b.report.end != BandEnd::kFileMissing) {
      endedEarly = true;
    }
  }
  std::string line = in.path + ": ";
  if (written == 0) {
    line += !selection.AllBands() || selection.Windowed()
                ? "nothing in the selection, nothing written"
                : "nothing written";
  } else if (complete) {
    line += "exported whole";
  } else if (endedEarly) {
    line += "exported in part";
  } else {
    line += "exported " + std::to_string(written) + (written == 1 ? " band" : " bands");
  }
  const std::string withoutFile = BandsWithoutFile(in, selection);
  if (!withoutFile.empty()) line += "; " + withoutFile;
  if (positionNeeded && in.header) {
    line += "; StationXML not written: " + PositionWanted(settings, *in.header);
  }
  return line;
}

// What the export says of a recording it wrote: the recording's line (above), every selected band
// that ended early or has nothing exported, overlapping segments, every file written or removed.
void DescribeExport(const Inspection& in, const ExportSettings& settings,
                    const std::array<bool, 5>& bandsWritten, bool positionNeeded,
                    ExportResult& result) {
  const ExportSelection& selection = settings.selection;
  bool whole = !in.run.report.interrupted;
  for (const BandInspection& b : in.bands) {
    if (selection.Band(b.band) && b.report.end != BandEnd::kEndOfFile) whole = false;
  }
  result.complete = whole && !positionNeeded;
  const bool wroteNothing =
      std::find(bandsWritten.begin(), bandsWritten.end(), true) == bandsWritten.end();
  const bool selected = !selection.AllBands() || selection.Windowed();
  std::string line = ExportLine(in, settings, bandsWritten, positionNeeded, result.complete);
  for (const BandInspection& b : in.bands) {
    // Every selected band that ended early or has nothing exported, an empty file among them
    // (of a selection with nothing in it, only where the exit status is 1).
    if (!selection.Band(b.band) || (wroteNothing && selected && result.complete)) continue;
    if (b.report.end != BandEnd::kEndOfFile || b.report.delivered == 0) {
      line += "\n  band " + std::to_string(b.band) + ": " + DescribeExportedEnd(b.report);
    }
  }
  result.lines.push_back(line);
  if (wroteNothing && selected) return;
  for (const std::string& warning : OverlapWarnings(in))
    result.lines.push_back(warning);
  for (const std::string& name : result.outputs.files)
    result.lines.push_back("  wrote " + OutputPath(settings.out, name));
  if (settings.overwrite && settings.layout == OutputLayout::kFlat) {
    for (const std::string& removed : RemoveStaleOutputs(in.path, settings, result.outputs.files))
      result.lines.push_back(removed);
  }
}

} // namespace

ExportResult RecordingExport::Finish() {
  ExportResult result;
  result.path = path_;
  const ExportSettings& settings = *settings_;
  std::array<BandExport, 5>& bands = bands_->band;
  const Inspection in =
      CombineBandRuns(path_, settings.selection, bands, bands_->reading, result.error);
  const bool stopped = settings.stop != nullptr && settings.stop->load();
  std::unique_ptr<OutputFile> xml;
  bool positionNeeded = false;
  ReplacedTexts replaced;
  std::string document;
  if (result.error.empty() && !stopped) {
    xml = WriteStationXml(path_, settings, bands, result, positionNeeded, replaced, document);
  }
  if (stopped && result.error.empty()) result.error = path_ + ": interrupted, nothing kept";
  if (!result.error.empty()) return result; // every file goes with its object

  std::vector<OutputFile*> files;
  const OutputContents set = CollectOutputs(path_, settings, bands, xml.get(), files);
  const OutputNameSet names = OutputNames(set);
  std::vector<std::unique_ptr<OutputFile>> merged;
  std::vector<DayFileCommit> commits;
  if (!MergeDayFiles(path_, settings, in, bands, files, merged, commits, result)) return result;
  const bool committed =
      CommitFiles(files, settings.overwrite, settings.ledger, merged, result.error);
  // The day files in place, those before a file that failed too, are the run's from now on.
  for (DayFileCommit& c : commits) {
    if (settings.claims != nullptr && c.file->committed()) {
      settings.claims->Commit(c.name, std::move(c.origins));
    }
  }
  if (!committed) return result;
  result.outputs = names;
  if (xml && !replaced.empty()) result.notes.push_back(replaced.Note(xml->path()));
  if (settings.networkStationXml && xml) {
    std::array<std::optional<SampleSpan>, 5> spans;
    for (int b = 0; b < 5; ++b)
      spans[b] = bands[b].span;
    result.network = RecordingNetworkStations(settings.network, document, spans, replaced.said());
  }

  const std::string skip = in.SkipReason();
  if (!skip.empty()) {
    result.lines.push_back(path_ + ": skipped: " + skip + ", nothing written");
    return result;
  }
  DescribeExport(in, settings, set.bands, positionNeeded, result);
  return result;
}

} // namespace pyx::k7

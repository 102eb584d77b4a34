// Writing the database and the band files of a recording (see synth_recording.h).
#include "tools/k7synth/synth_recording.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/k7synth/band_stream.h"
#include "tools/k7synth/station_database.h"

namespace pyx::k7synth {
namespace {

// Writes a recording to disk: the database first, then the band files from the highest digit down
// to 1. WriteRecording checks the plan before it touches the disk and stops at the first error, so
// the result then lists only the files handled before it. WriteBandFile copies a BandStream to
// disk one chunk at a time.
constexpr std::size_t kWriteChunkBytes = 1 << 20;

std::string WriteBandFile(const RecordingPlan& plan, int digit, WrittenFile& file) {
  BandStream stream(plan, digit);
  std::FILE* f = std::fopen(file.path.c_str(), "wb");
  if (f == nullptr) return "cannot create " + file.path;
  std::vector<std::uint8_t> chunk(kWriteChunkBytes);
  bool ok = true;
  for (;;) {
    const std::size_t n = stream.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    if (std::fwrite(chunk.data(), 1, n, f) != n) {
      ok = false;
      break;
    }
  }
  // The file is closed whether or not the writing succeeded. The figures below are filled in only
  // after the whole stream has been written.
  if (std::fclose(f) != 0 || !ok) return "cannot write " + file.path;
  file.bytes = stream.length();
  file.records = stream.completeRecords();
  file.endsInsideRecord = stream.endsInsideRecord();
  return {};
}

// `removed` tells whether a file was there; a missing one is not an error.
std::string RemoveFile(const std::string& path, bool& removed) {
  std::error_code ec;
  removed = std::filesystem::remove(path, ec);
  if (ec) return "cannot remove " + path + ": " + ec.message();
  return {};
}

} // namespace

WriteResult WriteRecording(const RecordingPlan& plan) {
  WriteResult result;
  result.error = PlanProblem(plan);
  if (!result.error.empty()) return result;
  std::error_code ec;
  std::filesystem::create_directories(plan.folder, ec);
  // A folder that already exists sets no error.
  if (ec) {
    result.error = "cannot create " + plan.folder + ": " + ec.message();
    return result;
  }

  WrittenFile db{WrittenFile::Kind::kDatabase, DatabasePath(plan), 0, 0, 0, false};
  result.error = WriteStationDatabase(db.path, plan.station, plan.database);
  if (!result.error.empty()) return result;
  if (plan.database != DatabaseForm::kAbsent) {
    db.bytes = std::filesystem::file_size(db.path, ec);
    result.files.push_back(db);
  }

  for (int digit = kBandCount; digit >= 1; --digit) {
    WrittenFile file{WrittenFile::Kind::kBandFile, BandFilePath(plan, digit), digit, 0, 0, false};
    if (!plan.band(digit).present) {
      bool removed = false;
      result.error = RemoveFile(file.path, removed);
      if (!result.error.empty()) return result;
      // An absent band is listed only if an old file was actually deleted.
      if (removed) {
        file.kind = WrittenFile::Kind::kRemoved;
        result.files.push_back(file);
      }
      continue;
    }
    result.error = WriteBandFile(plan, digit, file);
    if (!result.error.empty()) return result;
    result.files.push_back(file);
  }
  // Reached only when every step succeeded; each early return leaves ok false.
  result.ok = true;
  return result;
}

} // namespace pyx::k7synth

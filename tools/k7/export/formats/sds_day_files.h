// The miniSEED of one band in the SDS layout: a file per stream and day (tools/k7/output_names.h),
// each made at its first record, in folders made inside the output folder as they are needed.
// Records end before midnight UTC, so that no record of a day file holds a sample of another day.
// The files are written under temporary names like every output; the folders made for a
// recording are removed again when its files go uncommitted and leave them empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/k7/export/formats/mseed_writer.h"
#include "tools/k7/output/output_files.h"

namespace pyx::k7 {

// Removes those of `folders` that are empty, innermost first: the folders made for a recording
// whose files were not committed. A folder that another recording's file was put in stays.
void RemoveEmptyFolders(std::vector<std::string> folders);

class SdsDayFiles final : public MiniSeedSink {
public:
  // The folders it makes are added to `made`; `owner` names the writer in the files' temporary
  // names (OutputFile).
  SdsDayFiles(std::string out, std::vector<StreamCodes> streams, std::vector<std::string>& made,
              std::string owner = "")
      : out_(std::move(out)), owner_(std::move(owner)), streams_(std::move(streams)), made_(made) {}
  SdsDayFiles(const SdsDayFiles&) = delete;
  SdsDayFiles& operator=(const SdsDayFiles&) = delete;

  void Write(std::size_t stream, std::int64_t day, const char* bytes, std::size_t count) override;
  bool SplitsDays() const override { return true; }

  // Every day file, stream by stream and day by day.
  std::vector<OutputFile*> Files() override;
  // The folder that could not be made, else the first file that failed.
  std::string Problem() const override;
  const SdsDayFiles* DayFiles() const override { return this; }
  // The first file that failed (could not be made or written), or null.
  const OutputFile* Failed() const;
  // Why a folder could not be made ("OUT/2019: cannot be made a folder: reason"); empty while
  // all went well.
  const std::string& folderProblem() const { return folderProblem_; }
  // The streams and the days they have a file for.
  const std::vector<StreamCodes>& streams() const { return streams_; }
  std::vector<std::int64_t> Days(std::size_t stream) const;
  // The file of a stream and one of its days; null where it has none.
  const OutputFile* File(std::size_t stream, std::int64_t day) const;

private:
  OutputFile* Open(std::size_t stream, std::int64_t day);

  std::string out_;
  std::string owner_;
  std::vector<StreamCodes> streams_;
  std::vector<std::string>& made_;
  std::map<std::pair<std::size_t, std::int64_t>, std::unique_ptr<OutputFile>> files_;
  std::string folderProblem_;
};

} // namespace pyx::k7

// The SDS day files one export run has committed, and which of the run's recordings wrote each of
// their records. Several recordings of one station may cover a day: each merges its records into
// the day file the recordings before it in run order left (k7 export finishes the recordings of an
// SDS run in run order, whatever the number of workers). A record the run wrote is another
// recording's, never one already in the archive before the run, even where two recordings of the
// run overlap. (The flat layout's names cannot meet: they carry the recording's name, and no two
// recordings of a run share one.)
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker_threads.h"

namespace pyx::k7 {

// Who wrote each record of a day file, in the file's order, as runs of records of one writer:
// 0 the file as it was before the run, n the run's recording number n (OutputClaims::Number).
struct RecordOrigins {
  struct Run {
    std::uint32_t origin = 0;
    std::uint64_t records = 0;
  };
  std::vector<Run> runs;

  void Add(std::uint32_t origin, std::uint64_t records = 1) {
    if (records == 0) return;
    if (!runs.empty() && runs.back().origin == origin) {
      runs.back().records += records;
    } else {
      runs.push_back({origin, records});
    }
  }
  // The writer of every record in turn.
  class Cursor {
  public:
    explicit Cursor(const RecordOrigins* origins) : origins_(origins) {}
    // The next record's writer; 0 past the last run, or where no origins are known.
    std::uint32_t Next() {
      if (origins_ == nullptr) return 0;
      while (run_ < origins_->runs.size() && used_ == origins_->runs[run_].records) {
        ++run_;
        used_ = 0;
      }
      if (run_ == origins_->runs.size()) return 0;
      ++used_;
      return origins_->runs[run_].origin;
    }

  private:
    const RecordOrigins* origins_;
    std::size_t run_ = 0;
    std::uint64_t used_ = 0;
  };
};

class OutputClaims {
public:
  // The recording's number in this run (from 1, in the order first asked), by which its records'
  // origins name it.
  std::uint32_t Number(const std::string& recording);
  // The recording of a number; empty for 0 (the archive before the run).
  std::string Recording(std::uint32_t number) const;
  // The origins of the records of the day file `name` (relative to the output folder), when the
  // run has committed it.
  std::optional<RecordOrigins> Committed(const std::string& name) const;
  // After the day file `name` was committed, with records of these origins.
  void Commit(const std::string& name, RecordOrigins origins);

private:
  mutable WorkerMutex mutex_;
  std::vector<std::string> recordings_;
  std::map<std::string, std::uint32_t> numbers_;
  std::map<std::string, RecordOrigins> committed_;
};

} // namespace pyx::k7

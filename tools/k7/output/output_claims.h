// The SDS day files of one export run, each claimed by the recording that writes it. Two
// recordings of one station that cover the same day would write the same day file: the second
// to finish would replace the first's. A recording claims its day files before it commits them;
// one that finds a name claimed by another recording keeps nothing. k7 export finishes the
// recordings of an SDS run in run order, so the first of two in run order keeps the name, whatever
// the number of workers. (The flat layout's names cannot meet: they carry the recording's name,
// and no two recordings of a run share one.)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker_threads.h"

namespace pyx::k7 {

struct ClaimConflict {
  std::string name;      // the output name
  std::string recording; // the recording that claimed it first
};

class OutputClaims {
public:
  // Claims every one of `names` for `recording`, or none of them: the first name another
  // recording holds, with that recording.
  std::optional<ClaimConflict> Claim(const std::vector<std::string>& names,
                                     const std::string& recording);
  // Gives back those of `names` that `recording` holds: it keeps nothing after all (a day file it
  // may not replace), and a later recording of the run may write them.
  void Release(const std::vector<std::string>& names, const std::string& recording);

private:
  WorkerMutex mutex_;
  std::map<std::string, std::string> owners_;
};

} // namespace pyx::k7

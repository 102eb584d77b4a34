/*
 * Holds, under one mutex, the numbers given to a run's recordings and the origins of each
 * committed day file's records. Recording turns a number from Number back into its name.
 */
#include "tools/k7/output/output_claims.h"

#include <utility>

namespace pyx::k7 {

std::uint32_t OutputClaims::Number(const std::string& recording) {
  const WorkerMutex::Hold hold(mutex_);
  // The candidate number is used only when the name is new: the first recording gets 1, which
  // leaves 0 free.
  const auto [it, fresh] =
      numbers_.emplace(recording, static_cast<std::uint32_t>(recordings_.size() + 1));
  if (fresh) recordings_.push_back(recording);
  return it->second;
}

std::string OutputClaims::Recording(std::uint32_t number) const {
  const WorkerMutex::Hold hold(mutex_);
  return number == 0 || number > recordings_.size() ? "" : recordings_[number - 1];
}

std::optional<RecordOrigins> OutputClaims::Committed(const std::string& name) const {
  const WorkerMutex::Hold hold(mutex_);
  const auto it = committed_.find(name);
  if (it == committed_.end()) return std::nullopt;
  return it->second;
}

void OutputClaims::Commit(const std::string& name, RecordOrigins origins) {
  const WorkerMutex::Hold hold(mutex_);
  // A later commit of the same day file replaces its origins, so they must cover the whole file.
  committed_[name] = std::move(origins);
}

} // namespace pyx::k7

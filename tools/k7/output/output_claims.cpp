#include "tools/k7/output/output_claims.h"

namespace pyx::k7 {

std::optional<ClaimConflict> OutputClaims::Claim(const std::vector<std::string>& names,
                                                 const std::string& recording) {
  const WorkerMutex::Hold hold(mutex_);
  for (const std::string& name : names) {
    const auto it = owners_.find(name);
    if (it != owners_.end() && it->second != recording) return ClaimConflict{name, it->second};
  }
  for (const std::string& name : names)
    owners_.emplace(name, recording);
  return std::nullopt;
}

void OutputClaims::Release(const std::vector<std::string>& names, const std::string& recording) {
  const WorkerMutex::Hold hold(mutex_);
  for (const std::string& name : names) {
    const auto it = owners_.find(name);
    if (it != owners_.end() && it->second == recording) owners_.erase(it);
  }
}

} // namespace pyx::k7

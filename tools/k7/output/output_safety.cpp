#include "tools/k7/output/output_safety.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "bands/band_file_name.h"
#include "platform/file_identity.h"
#include "platform/file_names.h"

namespace fs = std::filesystem;

namespace pyx::k7 {
namespace {

// A name in the output folder as the user would write it: the folder left out when it is only
// the working folder implied.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return fs::path(name).string();
  return (fs::path(folder) / fs::path(name)).string();
}

const char* FolderForAsking(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// The first name of the plan that does not fit the output folder's file system; empty when all do.
std::string NameTooLong(const PlannedOutputs& plan) {
  const std::size_t limit = FileNameLimit(FolderForAsking(plan.folder));
  for (std::size_t i = 0; i < plan.recordings->size(); ++i) {
    for (const std::string& name : plan.namesOf(i)) {
      for (const fs::path& part : fs::path(name)) {
        const std::size_t length = FileNameLength(part.string());
        if (length <= limit) continue;
        return InFolder(plan.folder, name) + ": the name is too long for the output folder's " +
               "file system (" + std::to_string(length) + " of at most " + std::to_string(limit) +
               "); rename the recording";
      }
    }
  }
  return "";
}

// Two recordings whose names meet in the output folder; empty when none do. Only a hash and the
// recording's number are kept per recording, so that a survey of many recordings is checked in
// little memory.
std::string SameNames(const PlannedOutputs& plan) {
  if (!plan.collisionKey) return "";
  const auto key = [&plan](std::size_t i) {
    const std::string k = plan.collisionKey(i);
    return plan.namesIgnoreCase ? CaseFoldedName(k) : k;
  };
  std::vector<std::pair<std::size_t, std::size_t>> keys; // hash, recording
  keys.reserve(plan.recordings->size());
  for (std::size_t i = 0; i < plan.recordings->size(); ++i)
    keys.emplace_back(std::hash<std::string>{}(key(i)), i);
  std::sort(keys.begin(), keys.end());
  for (std::size_t run = 0; run < keys.size();) {
    std::size_t end = run + 1;
    while (end < keys.size() && keys[end].first == keys[run].first)
      ++end;
    for (std::size_t a = run; a < end; ++a) {
      for (std::size_t b = a + 1; b < end; ++b) {
        if (key(keys[a].second) != key(keys[b].second)) continue;
        const RecordingList& r = *plan.recordings;
        return r[keys[b].second] + ": writes the same files as " + r[keys[a].second] +
               (plan.namesIgnoreCase ? " (the output folder's file system ignores case)" : "") +
               "; export them one at a time";
      }
    }
    run = end;
  }
  return "";
}

struct ExistingOutput {
  FileIdentity identity;
  std::string path;
  bool operator<(const ExistingOutput& o) const { return identity < o.identity; }
};

// An output that is, or would become, a file a recording's reader reads; empty when none is.
std::string OutputOnInput(const PlannedOutputs& plan, const std::vector<ExistingOutput>& existing) {
  FileIdentity outFolder;
  const bool outFolderKnown = IdentifyFile(FolderForAsking(plan.folder), outFolder);
  std::vector<std::string> outputNames; // every name in the output folder itself, built on demand
  bool namesBuilt = false;
  const auto asCompared = [&plan](const std::string& name) {
    return plan.namesIgnoreCase ? CaseFoldedName(name) : name;
  };
  std::string lastFolder;
  bool inOutFolder = false;
  for (std::size_t i = 0; i < plan.recordings->size(); ++i) {
    const std::string recording = (*plan.recordings)[i];
    const std::string folder = FolderOf(recording);
    if (i == 0 || folder != lastFolder) {
      FileIdentity id;
      inOutFolder = outFolderKnown && IdentifyFile(folder.c_str(), id) && id == outFolder;
      lastFolder = folder;
    }
    for (const std::string& file : RecordingFiles(recording)) {
      FileIdentity id;
      if (IdentifyFile(file.c_str(), id)) {
        const auto it = std::lower_bound(existing.begin(), existing.end(), ExistingOutput{id, ""});
        if (it != existing.end() && it->identity == id) {
          return it->path + ": is " + file + ", a file of the recording " + recording +
                 " that this run reads; choose another output";
        }
      }
      if (!inOutFolder) continue;
      // A name the reader would find beside the recording, were the output written there.
      if (!namesBuilt) {
        for (std::size_t j = 0; j < plan.recordings->size(); ++j) {
          for (const std::string& name : plan.namesOf(j))
            outputNames.push_back(asCompared(name));
        }
        std::sort(outputNames.begin(), outputNames.end());
        namesBuilt = true;
      }
      const std::string name = fs::path(file).filename().string();
      if (std::binary_search(outputNames.begin(), outputNames.end(), asCompared(name))) {
        return InFolder(plan.folder, name) + ": would be " + file + ", a file of the recording " +
               recording + " that this run reads; choose another output";
      }
    }
  }
  return "";
}

// An output that is a table the run reads; empty when none is. The tables exist (they are read),
// so their identity tells.
std::string OutputOnTable(const PlannedOutputs& plan, const std::vector<ExistingOutput>& existing) {
  for (const InputTable& table : plan.tables) {
    FileIdentity id;
    if (!IdentifyFile(table.path.c_str(), id)) continue;
    const auto it = std::lower_bound(existing.begin(), existing.end(), ExistingOutput{id, ""});
    if (it != existing.end() && it->identity == id) {
      return it->path + ": is " + table.path + ", " + table.what +
             " that this run reads; choose another output";
    }
  }
  return "";
}

} // namespace

std::vector<std::string> RecordingFiles(const std::string& path) {
  std::vector<std::string> files{path};
  BandFileName bands(path);
  for (int digit = 5; digit >= 1; --digit)
    files.emplace_back(bands.ForDigit(digit));
  for (const char* log : {"-journal", "-wal", "-shm"})
    files.push_back(path + log);
  return files;
}

std::string CheckPlannedOutputs(const PlannedOutputs& plan) {
  std::string problem = NameTooLong(plan);
  if (!problem.empty()) return problem;
  std::vector<ExistingOutput> existing;
  for (std::size_t i = 0; i < plan.recordings->size(); ++i) {
    for (const std::string& name : plan.namesOf(i)) {
      std::string path = InFolder(plan.folder, name);
      FileIdentity id;
      if (IdentifyFile(path.c_str(), id)) existing.push_back({id, std::move(path)});
    }
  }
  const std::string firstExisting = existing.empty() ? "" : existing.front().path;
  std::stable_sort(existing.begin(), existing.end());
  problem = OutputOnInput(plan, existing);
  if (!problem.empty()) return problem;
  problem = OutputOnTable(plan, existing);
  if (!problem.empty()) return problem;
  problem = SameNames(plan);
  if (!problem.empty()) return problem;
  if (!plan.overwrite && !firstExisting.empty()) {
    return firstExisting + ": exists; --overwrite replaces it";
  }
  return "";
}

} // namespace pyx::k7

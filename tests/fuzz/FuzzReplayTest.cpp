// Replays the seed corpus of every fuzz target (valid inputs, broken ones and the reproducers
// of faults fuzzing found) through the same entry functions libFuzzer drives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace ml::fuzz {
namespace {

struct Target {
  const char* corpus;  // folder under fuzz/corpus/
  int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"json", FuzzJson},           {"track", FuzzTrack},         {"army", FuzzArmy},
    {"itemowned", FuzzItemOwned}, {"levelpack", FuzzLevelPack}, {"lang", FuzzLang},
    {"remote", FuzzRemote},
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryFileKeepsTheInvariants) {
  const Target& t = GetParam();
  const std::filesystem::path dir = std::filesystem::path(ML_FUZZ_CORPUS_DIR) / t.corpus;
  std::vector<std::filesystem::path> files;
  // Throws if the folder is missing, which GoogleTest reports as a failed test. Entries that are
  // not regular files, such as subfolders, are skipped.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  // Directory order is unspecified, so sorting keeps the replay order the same from run to run.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << "no seed inputs in " << dir;

  std::vector<std::string> faults;
  // The handler holds a reference to the local list, so the previous one must go back before the
  // test returns. The ASSERT that can return early stands above the swap for that reason.
  const FaultHandler previous =
      SetFaultHandler([&](std::string_view target, std::string_view fault) {
        faults.push_back(std::string(target) + ": " + std::string(fault));
      });
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Emptied per file, so a fault is reported under the name of the input that raised it.
    faults.clear();
    t.entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (const std::string& fault : faults) ADD_FAILURE() << f.filename() << ": " << fault;
  }
  SetFaultHandler(previous);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CorpusReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           // Becomes part of the test name, so a corpus name must be unique and
                           // hold just letters, digits and underscores.
                           return std::string(info.param.corpus);
                         });

}  // namespace
}  // namespace ml::fuzz

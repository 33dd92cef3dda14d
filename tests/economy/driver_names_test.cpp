// The buttons docs/driver.md names for `press` exist in the booted game, so a script written from
// the docs finds them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/DriverScreens.h"
#include "game/DriverFixture.h"

namespace ml::testing {
namespace {

// The backticked names of the sentence that starts "Buttons to `press`:", with `a1`..`a9`
// standing for a1 to a9.
std::vector<std::string> DocumentedButtons(const std::string& doc) {
  std::vector<std::string> out;
  const size_t start = doc.find("Buttons to `press`:");
  if (start == std::string::npos) return out;
  const size_t end = doc.find(".\n", start);
  const std::string text = doc.substr(start + 19, end - start - 19);
  std::vector<std::string> ticked;
  std::vector<size_t> at;
  for (size_t i = text.find('`'); i != std::string::npos; i = text.find('`', i + 1)) {
    const size_t close = text.find('`', i + 1);
    if (close == std::string::npos) break;
    ticked.push_back(text.substr(i + 1, close - i - 1));
    at.push_back(close + 1);
    i = close;
  }
  for (size_t k = 0; k < ticked.size(); ++k) {
    const bool range = k + 1 < ticked.size() && text.compare(at[k], 2, "..") == 0;
    if (!range) {
      out.push_back(ticked[k]);
      continue;
    }
    const std::string stem = ticked[k].substr(0, ticked[k].size() - 1);
    const int first = ticked[k].back() - '0', last = ticked[k + 1].back() - '0';
    for (int n = first; n <= last; ++n) out.push_back(stem + std::to_string(n));
    ++k;
  }
  return out;
}

TEST(DriverDocs, EveryButtonNamedForPressExists) {
  std::ifstream in(std::string(ML_TEST_DATA_DIR) + "/../../docs/driver.md");
  ASSERT_TRUE(in) << "docs/driver.md";
  std::stringstream doc;
  doc << in.rdbuf();
  const std::vector<std::string> names = DocumentedButtons(doc.str());
  ASSERT_GE(names.size(), 30u) << "the button list was not found";
  Driver driver{GameOptions{}};
  driver.Execute("boot");
  for (const std::string& name : names)
    EXPECT_NE(FindAny(*driver.app().scene(), name), nullptr) << name;
}

}  // namespace
}  // namespace ml::testing

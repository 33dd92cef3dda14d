/*
 * Looks up the costume pictures and the shared shop pictures through Resources, and compares the
 * costume files byte for byte to find duplicates.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "content/Characters.h"
#include "platform/resources.h"

namespace ml::testing {
namespace {

// A file that can't be opened gives an empty string, which the size check in the test catches.
std::string Bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every costume the screens can show has a picture of its own, rendered from its mesh.
TEST(CostumeIcons, EveryCostumeHasAPictureAndNoTwoAreTheSame) {
  std::map<std::string, std::string> seen;  // picture bytes -> costume
  // Number 0 is the bare head, so the loop runs kCostumeCount + 1 times.
  for (int n = 0; n <= content::kCostumeCount; ++n) {
    const std::string name = n == 0 ? "none" : "head" + std::to_string(n);
    SCOPED_TRACE(name);
    const auto file = Resources::Find("Images/IconOutfit/" + name);
    ASSERT_TRUE(file.has_value()) << "run the icons target";
    const std::string bytes = Bytes(*file);
    // Must come before substr(1, 3), which throws on an empty string.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // A repeated picture leaves the first entry in place, so the message can name both costumes.
    const auto [it, fresh] = seen.emplace(bytes, name);
    EXPECT_TRUE(fresh) << name << " looks exactly like " << it->second;
  }
  for (const char* picture :
       {"ItemBackground", "ItemSelect", "ItemLocked", "ItemHighlight", "Coin", "Key", "KeyEmpty",
        "Lock", "Video", "ChestClosed", "ChestOpen", "GiftBox"})
    EXPECT_TRUE(Resources::Find(std::string("Images/") + picture).has_value()) << picture;
}

}  // namespace
}  // namespace ml::testing

// The stored "ItemOwned" costume list: decoded as PlayerStats reads it, written back, and
// appended to as unlocking a costume does.
#include "core/PlayerPrefsUtil.h"
#include "fuzz/FuzzSupport.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "itemowned";
constexpr size_t kRecord = 6;

std::string Joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
  return "[" + s + "]";
}

}  // namespace

int FuzzItemOwned(const uint8_t* data, size_t size) {
  QuietLog();
  const std::string_view text = AsText(data, size);
  FreshStore fresh;
  PlayerPrefsUtil::ItemOwned = text;

  const std::vector<std::string> owned = PlayerPrefsUtil::ItemsOwned();
  ML_FUZZ_CHECK(owned.size() == size / kRecord, "not one name per 6-character record");
  for (size_t i = 0; i < owned.size(); ++i) {
    ML_FUZZ_CHECK(owned[i].size() <= kRecord && owned[i].find('+') == std::string::npos,
                  "name \"" + owned[i] + "\" is longer than 6 or holds '+'");
    ML_FUZZ_CHECK(text.substr(i * kRecord, owned[i].size()) == owned[i],
                  "name \"" + owned[i] + "\" does not open its record");
  }

  // Written back, the names read as themselves (an empty one cannot be written).
  std::vector<std::string> writable;
  for (const std::string& n : owned)
    if (!n.empty()) writable.push_back(n);
  ML_FUZZ_CHECK(
      PlayerPrefsUtil::DecodeItemOwned(PlayerPrefsUtil::EncodeItemOwned(owned)) == writable,
      "encode then decode of " + Joined(owned) + " differs");

  // Unlocking a costume keeps every owned one and adds exactly the new one. The name comes
  // from the input too, so odd names meet the store.
  const std::string name(text.substr(0, std::min<size_t>(text.find('\n'), kRecord + 1)));
  const bool valid = !name.empty() && name.size() <= kRecord && name.find('+') == std::string::npos;
  PlayerPrefsUtil::AddItemOwned(name);
  std::vector<std::string> expected = owned;
  if (valid) expected.push_back(name);
  ML_FUZZ_CHECK(PlayerPrefsUtil::ItemsOwned() == expected,
                "after unlocking \"" + name + "\" over " + Joined(owned) + " the list is " +
                    Joined(PlayerPrefsUtil::ItemsOwned()));
  PlayerPrefsUtil::AddItemOwned("head1");
  expected.push_back("head1");
  ML_FUZZ_CHECK(PlayerPrefsUtil::ItemsOwned() == expected,
                "after unlocking \"head1\" the list is " + Joined(PlayerPrefsUtil::ItemsOwned()));
  return 0;
}

}  // namespace ml::fuzz

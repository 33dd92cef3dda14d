#pragma once
// Typed access to the game's own stored values: one property per key, read with its default and
// written at once. `PlayerPrefsUtil::Level = 3; int l = PlayerPrefsUtil::Level;`
// A stored number is held to the range the game can play when it is read (a damaged or edited
// store must not overflow the game's arithmetic); a stored float that is not finite reads as
// its default. Both are logged, once per key and value.
// Keys of the service layer are read and written directly on the store by their owners.
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/store.h"

namespace ml {

namespace detail {
/// Readers that hold a stored number to [lo, hi] (logging a value outside it once) and read a
/// float that is not finite as its default.
int ReadIntPref(const char* key, int def, int lo, int hi);
float ReadFloatPref(const char* key, float def, float lo, float hi);
}  // namespace detail

/// Every stored int is held within this much of zero, so a counter read and stepped by the
/// game (`+ 1`, `+ coins`) never passes the 32-bit limits.
inline constexpr int kPrefIntBound = 1'000'000'000;

/// The range a stored number is held to when read; nothing for a text.
template <class T>
struct PrefRange {};
template <>
struct PrefRange<int> {
  int lo = -kPrefIntBound, hi = kPrefIntBound;
};
template <>
struct PrefRange<float> {
  float lo = -std::numeric_limits<float>::max(), hi = std::numeric_limits<float>::max();
};

/// One stored value of the game: its key, the default read when it was never written, and for
/// numbers the range it is held to when read. `Pref<int> p{"key", 1, {1, 100}};`
template <class T>
struct Pref {
  static_assert(std::is_same_v<T, int> || std::is_same_v<T, float> ||
                    std::is_same_v<T, std::string>,
                "a stored value is an int, a float or a text");
  using Default = std::conditional_t<std::is_same_v<T, std::string>, const char*, T>;
  using Arg = std::conditional_t<std::is_same_v<T, std::string>, std::string_view, T>;

  const char* key;
  Default def;
  [[no_unique_address]] PrefRange<T> range{};

  T get() const {
    if constexpr (std::is_same_v<T, int>)
      return detail::ReadIntPref(key, def, range.lo, range.hi);
    else if constexpr (std::is_same_v<T, float>)
      return detail::ReadFloatPref(key, def, range.lo, range.hi);
    else
      return PlayerPrefs::GetString(key, def);
  }
  /// Stored as given, at once; the range applies when it is read.
  void set(Arg v) const {
    if constexpr (std::is_same_v<T, int>)
      PlayerPrefs::SetInt(key, v);
    else if constexpr (std::is_same_v<T, float>)
      PlayerPrefs::SetFloat(key, v);
    else
      PlayerPrefs::SetString(key, v);
  }
  T Get() const { return get(); }
  void Set(Arg v) const { set(v); }
  operator T() const { return get(); }
  const Pref& operator=(Arg v) const {
    set(v);
    return *this;
  }
};

/// Ranges the game can play: the army arithmetic stays inside 32 bits for every level up to
/// kMaxLevel with enemy and upgrade levels up to kMaxUpgradeLevel.
inline constexpr int kMaxLevel = 50'000;
inline constexpr int kMaxUpgradeLevel = 10'000;
inline constexpr int kMaxKeys = 3;

class PlayerPrefsUtil {
 public:
  /// The one instance (the properties are static; kept for callers that go through it).
  static PlayerPrefsUtil& Instance();
  int getInt(std::string_view key, int valdef) const { return PlayerPrefs::GetInt(key, valdef); }
  void setInt(std::string_view key, int val) const { PlayerPrefs::SetInt(key, val); }
  float getFloat(std::string_view key, float valdef) const {
    return PlayerPrefs::GetFloat(key, valdef);
  }
  void setFloat(std::string_view key, float val) const { PlayerPrefs::SetFloat(key, val); }
  std::string getString(std::string_view key, std::string_view valdef) const {
    return PlayerPrefs::GetString(key, valdef);
  }
  void setString(std::string_view key, std::string_view val) const {
    PlayerPrefs::SetString(key, val);
  }

  static inline const Pref<int> Level{"play_level", 1, {1, kMaxLevel}};
  static inline const Pref<int> memIdxbonusMap{"play_level_bonus", -2, {-2, kPrefIntBound}};
  static inline const Pref<int> NormalLevelBonusCount{
      "normal_level_bonus_count", 0, {0, kPrefIntBound}};
  static inline const Pref<int> IsSecondPlay{"play_second", 0};
  static inline const Pref<std::string> MemMapgen{"mem_map_genlv", ""};
  static inline const Pref<int> memCastleCurr{"mem_CastleCurlv", -1, {-1, kPrefIntBound}};
  static inline const Pref<std::string> memdataenemy{"mem_data_enemylv", ""};
  static inline const Pref<int> Count4Hard3{"Count4Hard3", 0, {0, kPrefIntBound}};
  static inline const Pref<int> Count4Hard4{"Count4Hard4", 0, {0, kPrefIntBound}};
  static inline const Pref<int> countKeyGift{"countKeyGift", 0, {0, kMaxLevel}};
  static inline const Pref<int> enemyLvPower{"enemyLvPower", 1, {1, kMaxUpgradeLevel}};
  static inline const Pref<int> enemyLvPowerDeltaic{
      "enemyLvPowerDeltaic", 0, {0, kMaxUpgradeLevel}};
  static inline const Pref<int> enemyLvArmor{"enemyLvArmor", 1, {1, kMaxUpgradeLevel}};
  static inline const Pref<int> enemyLvArmorDeltaic{
      "enemyLvArmorDeltaic", 0, {0, kMaxUpgradeLevel}};
  static inline const Pref<int> memGunBoss{"memBossGun", -1, {-1, kPrefIntBound}};
  static inline const Pref<int> FirstPlayBonusLevel{
      "first_play_bonus_level", 0, {0, kPrefIntBound}};
  static inline const Pref<int> CurrentCoinPlayer{"Current_Coin_Player", 0, {0, kPrefIntBound}};
  static inline const Pref<int> CurrentKeyPlayer{"CurrentKeyPlayer", 0, {0, kMaxKeys}};
  static inline const Pref<int> ATKLevel{"ATK_Level", 1, {1, kMaxUpgradeLevel}};
  static inline const Pref<int> DEFLevel{"DEF_Level", 1, {1, kMaxUpgradeLevel}};
  static inline const Pref<int> CoinHavestLevel{"CoinHavestLevel", 1, {1, kMaxUpgradeLevel}};
  static inline const Pref<std::string> ItemOwned{"ItemOwned", ""};
  static inline const Pref<std::string> CurrentItemOutfit{"CurrentItemOutfit", ""};
  static inline const Pref<std::string> CurrentBonusGift{"CurrentBonusGift", "head1"};
  static inline const Pref<int> ProcessGiftBonus{"ProcessGiftBonus", 0, {0, 100}};
  static inline const Pref<int> IsReceivedHalloweenGift{"halloween_gift", 0};
  static inline const Pref<int> MusicSetting{"MusicSetting", 0};
  static inline const Pref<int> IsMoveFollowATouch{"IsMoveFollowATouch", 0};
  static inline const Pref<float> maxMoveWhen1{"maxMoveWhen1", 0.8f, {0.25f, 2.f}};
  static inline const Pref<int> sensitivity{"cf_sensitivity", 45};
  static inline const Pref<int> minVelocityHoz{"cf_minVelocityHoz", 10};
  static inline const Pref<int> maxVelocityHoz{"cf_maxVelocityHoz", 16};
  static inline const Pref<int> TypeBattleFight{"cf_TypeBattleFight", 1};
  static inline const Pref<int> IsUpInfoAlly{"cf_IsUpInfoAlly", 1};
  static inline const Pref<int> PerGetKeyAndGift{"PerGetKeyAndGift", 30, {0, 100}};
  static inline const Pref<int> PerGetOnlyKeyOrGift{"PerGetOnlyKeyOrGift", 10, {0, 100}};
  static inline const Pref<int> levelShowRating1{"levelShowRating1", 15};
  static inline const Pref<int> levelShowRating2{"levelShowRating2", 25};
  static inline const Pref<int> isShowBtnCloseRatePn{"isShowBtnCloseRatePn", 1};
  static inline const Pref<int> isShowRate{"is_show_rate", 0};
  /// Read by the ally status without effect; never written.
  static inline const Pref<int> isUsingSkin{"isUsingSkin", 0};

  /// Per-level texts received from the remote configuration.
  static std::string RemoteMapKey(int level) { return "cf_map_level_" + std::to_string(level); }
  static std::string RemoteArmyKey(int level) { return "cf_army_level_" + std::to_string(level); }

  /// "ItemOwned" text: one 6-character record per costume, names padded on the right with "+".
  /// A name that is empty, longer than 6 or holds "+" is logged and left out.
  static std::string EncodeItemOwned(const std::vector<std::string>& names);
  /// Cuts into 6-character slices (a shorter tail is ignored), each cut at its first "+".
  static std::vector<std::string> DecodeItemOwned(std::string_view text);
  /// Appends one costume to the stored list.
  static void AddItemOwned(std::string_view name);
  static std::vector<std::string> ItemsOwned() { return DecodeItemOwned(ItemOwned.get()); }
};

}  // namespace ml

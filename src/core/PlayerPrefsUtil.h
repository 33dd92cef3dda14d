#pragma once
// Typed access to the game's own stored values: one property per key, read with its default and
// written at once. `PlayerPrefsUtil::Level = 3; int l = PlayerPrefsUtil::Level;`
// Keys of the service layer are read and written directly on the store by their owners.
#include <string>
#include <string_view>
#include <vector>

#include "platform/store.h"

namespace ml {

struct IntPref {
  const char* key;
  int def;
  int get() const { return PlayerPrefs::GetInt(key, def); }
  void set(int v) const { PlayerPrefs::SetInt(key, v); }
  operator int() const { return get(); }
  const IntPref& operator=(int v) const {
    set(v);
    return *this;
  }
};

struct FloatPref {
  const char* key;
  float def;
  float get() const { return PlayerPrefs::GetFloat(key, def); }
  void set(float v) const { PlayerPrefs::SetFloat(key, v); }
  operator float() const { return get(); }
  const FloatPref& operator=(float v) const {
    set(v);
    return *this;
  }
};

struct TextPref {
  const char* key;
  const char* def;
  std::string get() const { return PlayerPrefs::GetString(key, def); }
  void set(std::string_view v) const { PlayerPrefs::SetString(key, v); }
  operator std::string() const { return get(); }
  const TextPref& operator=(std::string_view v) const {
    set(v);
    return *this;
  }
};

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

  static inline const IntPref Level{"play_level", 1};
  static inline const IntPref memIdxbonusMap{"play_level_bonus", -2};
  static inline const IntPref NormalLevelBonusCount{"normal_level_bonus_count", 0};
  static inline const IntPref IsSecondPlay{"play_second", 0};
  static inline const TextPref MemMapgen{"mem_map_genlv", ""};
  static inline const IntPref memCastleCurr{"mem_CastleCurlv", -1};
  static inline const TextPref memdataenemy{"mem_data_enemylv", ""};
  static inline const IntPref Count4Hard3{"Count4Hard3", 0};
  static inline const IntPref Count4Hard4{"Count4Hard4", 0};
  static inline const IntPref countKeyGift{"countKeyGift", 0};
  static inline const IntPref enemyLvPower{"enemyLvPower", 1};
  static inline const IntPref enemyLvPowerDeltaic{"enemyLvPowerDeltaic", 0};
  static inline const IntPref enemyLvArmor{"enemyLvArmor", 1};
  static inline const IntPref enemyLvArmorDeltaic{"enemyLvArmorDeltaic", 0};
  static inline const IntPref memGunBoss{"memBossGun", -1};
  static inline const IntPref FirstPlayBonusLevel{"first_play_bonus_level", 0};
  static inline const IntPref CurrentCoinPlayer{"Current_Coin_Player", 0};
  static inline const IntPref CurrentKeyPlayer{"CurrentKeyPlayer", 0};
  static inline const IntPref ATKLevel{"ATK_Level", 1};
  static inline const IntPref DEFLevel{"DEF_Level", 1};
  static inline const IntPref CoinHavestLevel{"CoinHavestLevel", 1};
  static inline const TextPref ItemOwned{"ItemOwned", ""};
  static inline const TextPref CurrentItemOutfit{"CurrentItemOutfit", ""};
  static inline const TextPref CurrentBonusGift{"CurrentBonusGift", "head1"};
  static inline const IntPref ProcessGiftBonus{"ProcessGiftBonus", 0};
  static inline const IntPref IsReceivedHalloweenGift{"halloween_gift", 0};
  static inline const IntPref MusicSetting{"MusicSetting", 0};
  static inline const IntPref IsMoveFollowATouch{"IsMoveFollowATouch", 0};
  static inline const FloatPref maxMoveWhen1{"maxMoveWhen1", 0.8f};
  static inline const IntPref sensitivity{"cf_sensitivity", 45};
  static inline const IntPref minVelocityHoz{"cf_minVelocityHoz", 10};
  static inline const IntPref maxVelocityHoz{"cf_maxVelocityHoz", 16};
  static inline const IntPref TypeBattleFight{"cf_TypeBattleFight", 1};
  static inline const IntPref IsUpInfoAlly{"cf_IsUpInfoAlly", 1};
  static inline const IntPref PerGetKeyAndGift{"PerGetKeyAndGift", 30};
  static inline const IntPref PerGetOnlyKeyOrGift{"PerGetOnlyKeyOrGift", 10};
  static inline const IntPref levelShowRating1{"levelShowRating1", 15};
  static inline const IntPref levelShowRating2{"levelShowRating2", 25};
  static inline const IntPref isShowBtnCloseRatePn{"isShowBtnCloseRatePn", 1};
  static inline const IntPref isShowRate{"is_show_rate", 0};
  /// Read by the ally status without effect; never written.
  static inline const IntPref isUsingSkin{"isUsingSkin", 0};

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

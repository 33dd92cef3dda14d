/*
 * Checks what the game asks of the device and what it does with the answers: vibration, country,
 * language, advertising identifier and store page. Most tests start a GameHelper in a new scene
 * against a recording device and an in-memory settings store, let the start-up answers arrive, and
 * then compare the calls recorded and the values kept. The SystemDevice tests use the real class
 * instead, so they have to manage environment variables and static records themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/PlayerPrefsUtil.h"
#include "services/AdsHelper.h"
#include "services/CountryCodeUtil.h"
#include "services/GameHelper.h"
#include "services/ServiceSettings.h"
#include "services_fixture.h"

namespace ml {
namespace {

class DeviceTest : public testing::ServicesTest {
 protected:
  // The order matters: ad settings first, then the dispatcher, then the helper. Settle runs before
  // the return, so callers can read the start-up answers at once. The returned reference is good
  // only until the scene is reset.
  GameHelper& Boot() {
    AdsHelper::Instance().InitConfig();
    GameObject& o = NewScene().CreateObject("Services");
    o.AddComponent<MainThreadDispatcher>();
    GameHelper& g = o.AddComponent<GameHelper>();
    Settle();
    return g;
  }
};

TEST_F(DeviceTest, VibrationFollowsTheTableAndTheSetting) {
  GameHelper& g = Boot();
  const struct {
    // The last row is a type outside the 0 to 7 range and must give the same pulse as type 7.
    int type, amplitude, length;
  } table[] = {{0, 100, 200}, {1, -1, 70},  {2, -1, 60},  {3, -1, 50},  {4, 100, 50},
               {5, 100, 60},  {6, 100, 70}, {7, 100, 40}, {42, 100, 40}};
  for (const auto& t : table) g.Vibrate(static_cast<Type_vibreate>(t.type));
  // Fatal, because the loop below indexes pulses by table row.
  ASSERT_EQ(device_.pulses.size(), std::size(table));
  for (size_t i = 0; i < std::size(table); ++i)
    EXPECT_EQ(device_.pulses[i], std::make_pair(table[i].amplitude, table[i].length)) << i;

  device_.pulses.clear();
  // The same helper is used again, so the setting has to be read at each call and not only at
  // start-up.
  PlayerPrefs::SetInt("key_config_vibrate", 0);
  for (const auto& t : table) g.Vibrate(static_cast<Type_vibreate>(t.type));
  EXPECT_TRUE(device_.pulses.empty()) << "switched off: no plugin call for any type";
}

TEST_F(DeviceTest, CountryAndLanguageAtStartUp) {
  const struct {
    const char* storedCountry;
    const char* deviceCountry;
    const char* deviceLanguage;
    // How often the device may be asked for the country: 0 when a usable one is stored, otherwise
    // 1.
    int asks;
    const char* country;
    const char* language;
  } cases[] = {
      // A stored "default" asks again.
      {"default", "fr", "fr", 1, "fr", "fr"},
      {"", "vn", "vi", 1, "vn", "vi"},
      {"jp", "vn", "ja", 0, "jp", "ja"},
      // English on a device in a country that reads another language: the country's.
      {"", "br", "en", 1, "br", "pt"},
      {"", "us", "en", 1, "us", "en"},
      // A hostile answer is not kept as a country.
      {"", "../..", "en", 1, "", "default"},
      {"", "VN", "EN", 1, "vn", "vi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.storedCountry) + "/" + c.deviceCountry + "/" + c.deviceLanguage);
    // Each row gets an empty store, or the country and language kept by the previous one would
    // decide the result.
    store_ = MemoryStore();
    PlayerPrefs::SetString("mem_countryCode", c.storedCountry);
    device_.country = c.deviceCountry;
    device_.language = c.deviceLanguage;
    device_.countryAsks = 0;
    GameHelper& g = Boot();
    EXPECT_EQ(device_.countryAsks, c.asks);
    EXPECT_EQ(g.countryCode, c.country);
    EXPECT_EQ(g.languageCode, c.language);
    // After asking, the cleaned answer replaces the stored value, so "VN" is kept as "vn" and
    // "../.." as an empty string. Without asking, the stored value must be unchanged.
    EXPECT_EQ(PlayerPrefs::GetString("mem_countryCode", "?"), c.asks ? c.country : c.storedCountry);
    // Ends this row's helper before the next Boot; g must not be used after it.
    scene_.reset();
  }
}

TEST_F(DeviceTest, AdvertisingIdentifierIsKeptAndAZeroedOneIsAskedAgain) {
  PlayerPrefs::SetString("key_ads_identify", "00000000-0000-0000-0000-000000000000");
  GameHelper& g = Boot();
  EXPECT_EQ(device_.adsAsks, 1);
  EXPECT_EQ(g.AdsIdentify, device_.adsId);
  EXPECT_EQ(PlayerPrefs::GetString("key_ads_identify", ""), device_.adsId);
  scene_.reset();
  // The device and the store survive the scene, so the second start finds the identifier, and the
  // running count stays at 1.
  Boot();
  EXPECT_EQ(device_.adsAsks, 1) << "a kept identifier is not asked for again";
}

TEST_F(DeviceTest, TheCountryAnswerSelectsTheAdSettingsOfThatCountry) {
  AdsHelper::Instance().InitConfig();
  ObjectAdsCf vn = AdsHelper::Instance().currConfig;
  vn.countrycode = "vn";
  vn.giftTotalOfday = 3;
  device_.country = "vn";
  // Boot is not used here because it settles at once. The entry for "vn" has to be in the region
  // list before Settle delivers the country answer that looks it up.
  GameObject& o = NewScene().CreateObject("Services");
  o.AddComponent<MainThreadDispatcher>();
  o.AddComponent<GameHelper>();
  AdsHelper::Instance().adsConfigAllRegion.emplace_back("vn", vn);
  Settle();
  EXPECT_EQ(AdsHelper::Instance().currConfig.countrycode, "vn");
  // The chosen settings are also saved; the default of -1 tells a missing key from a stored
  // number.
  EXPECT_EQ(PlayerPrefs::GetInt("cf_giftTotalOfday", -1), 3);
}

// The address is looked up at each call. One with the file scheme is passed over for the package
// page, just as if nothing were set.
TEST_F(DeviceTest, StorePageIsTheSettingOrThePackagePage) {
  GameHelper& g = Boot();
  g.rate();
  PlayerPrefs::SetString(ServiceSettings::kStoreUrl, "https://example.com/our-game");
  g.rate();
  PlayerPrefs::SetString(ServiceSettings::kStoreUrl, "file:///etc/passwd");
  g.rate();
  EXPECT_EQ(device_.opened,
            (std::vector<std::string>{
                "https://play.google.com/store/apps/details?id=com.marchlight.game",
                "https://example.com/our-game",
                "https://play.google.com/store/apps/details?id=com.marchlight.game"}));
}

TEST(SystemDeviceTest, LocaleParsing) {
  // Encoding and modifier suffixes are cut off: "fr_CA.UTF-8" gives ca and fr, "sr_RS@latin" gives
  // rs and sr. Without a usable language the answer is "en", and the country is left empty.
  const struct {
    const char *lcAll, *lang, *country, *language;
  } cases[] = {
      {"", "fr_CA.UTF-8", "ca", "fr"},
      {"pt_BR", "", "br", "pt"},
      {"", "C.UTF-8", "", "en"},
      {"", "de", "", "de"},
      {"", "", "", "en"},
      {"", "x1_../", "", "en"},
      {"", "sr_RS@latin", "rs", "sr"},
  };
  const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
  // Copied because setenv may invalidate the pointers from getenv; after this they serve only to
  // tell set from unset.
  const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                               saved[2] ? saved[2] : ""};
  // Removed so that a value from the machine running the test cannot influence the rows.
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(Device::LocaleCountry(), c.country) << c.lcAll << "|" << c.lang;
    EXPECT_EQ(Device::LocaleLanguage(), c.language) << c.lcAll << "|" << c.lang;
  }
  const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i) {
    // A variable that was not set is removed again, since an empty one is not the same as none.
    if (saved[i])
      setenv(names[i], keep[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(SystemDeviceTest, StandInRecordsPulsesRefusesUnsafeAddressesAndMakesFreshIdentifiers) {
  SystemDevice d;
  // The record is static, so earlier pulses would otherwise be counted in the size check.
  Device::ClearVibrations();
  std::vector<std::pair<int, int>> rumbled;
  Device::SetRumble([&](int a, int l) { rumbled.emplace_back(a, l); });
  d.Vibrate(100, 200);
  // The callback refers to the local vector and must be detached before that goes out of scope.
  Device::SetRumble(nullptr);
  ASSERT_EQ(Device::Vibrations().size(), 1u);
  EXPECT_EQ(rumbled, (std::vector<std::pair<int, int>>{{100, 200}}));
  setenv("ML_NO_URL_OPENER", "1", 1);
  EXPECT_FALSE(d.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(d.OpenUrl("https://example.com/a b;rm -rf"));
  // Shell characters in the query do not make an address unacceptable, and it is recorded
  // character for character.
  EXPECT_TRUE(d.OpenUrl("https://example.com/a?b=$(reboot)"));
  EXPECT_EQ(Device::OpenedUrls().back(), "https://example.com/a?b=$(reboot)");
  const std::string a = Device::NewUuid(), b = Device::NewUuid();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 36u);
  // After 8 + 1 + 4 + 1 characters, index 14 holds the version digit, 4 for a random UUID.
  EXPECT_EQ(a[14], '4');
  EXPECT_EQ(GameHelper::CleanAdsIdentify(a), a);
}

// Lookup ignores case. An unknown or empty country gives an empty string and no default language,
// so callers have to supply their own.
TEST(CountryLanguage, KnownAndUnknownCountries) {
  EXPECT_EQ(CountryCodeUtil::getLanguageCodeFromCountryCode("BR"), "pt");
  EXPECT_EQ(CountryCodeUtil::getLanguageCodeFromCountryCode("vn"), "vi");
  EXPECT_EQ(CountryCodeUtil::getLanguageCodeFromCountryCode("zz"), "");
  EXPECT_EQ(CountryCodeUtil::getLanguageCodeFromCountryCode(""), "");
}

}  // namespace
}  // namespace ml

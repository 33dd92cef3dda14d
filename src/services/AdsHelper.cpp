/*
 * Decides when a rewarded video may load or play and which adapter does it, under settings kept in
 * PlayerPrefs. InitConfig reads the settings and daily counts; adapters register by code, and
 * initListGift turns the configured codes into a circle tried in rotation and a Re list used as
 * fallback. showGift checks the daily count and the interval, then goes through both lists until
 * an adapter accepts. Loads walk the same lists one adapter at a time, a failure leading to the
 * next. configWithRegion can replace the settings with those of a country.
 */
#include "services/AdsHelper.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/log.h"
#include "platform/store.h"
#include "services/AdsBase.h"
#include "services/AnaLyticHelper.h"
#include "services/FIRhelper.h"
#include "services/GameHelper.h"

namespace ml {

namespace {

// Empty pieces are kept: "a,,b" gives three and an empty text gives one. The pieces point into s,
// whose text must outlive them.
std::vector<std::string_view> SplitView(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t i = s.find(sep, start);
    out.push_back(
        s.substr(start, i == std::string_view::npos ? std::string_view::npos : i - start));
    if (i == std::string_view::npos) break;
    start = i + 1;
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Strips the blanks and plus sign that from_chars refuses, then requires the whole text to be one
// int: "+3" gives 3, "3x" is refused. v may change even on false, as "3x" leaves 3 in it.
bool ReadInt(std::string_view s, int& v) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// Lists in settings texts stay short; a longer text is cut, with a log line.
constexpr size_t kMaxCodes = 32;
constexpr size_t kMaxIntervals = 64;

std::string Join(const std::vector<int>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out;
}

}  // namespace

// Keeps order and duplicates and skips what is not a number: "3,x,5" gives 3 and 5. Only readable
// codes count towards the limit, so the cut comes at the 33rd of them.
std::vector<int> ObjectAdsCf::ParseCodeList(std::string_view text) {
  std::vector<int> out;
  for (std::string_view part : SplitView(text, ',')) {
    int v;
    if (!ReadInt(part, v)) continue;
    if (out.size() == kMaxCodes) {
      Debug::LogWarning("ads: adapter list longer than ", kMaxCodes, " codes is cut");
      break;
    }
    out.push_back(v);
  }
  return out;
}

// Reads "cir:3,1#re:0" as circle {3, 1} and re {0}. A missing section leaves its list as the
// caller passed it. If both lists end up empty, the circle becomes {3}, so there is still a code
// to try.
void ObjectAdsCf::ParseStepText(std::string_view text, std::vector<int>& circle,
                                std::vector<int>& re) {
  for (std::string_view part : SplitView(text, '#')) {
    part = Trim(part);
    if (part.rfind("cir:", 0) == 0) {
      circle = ParseCodeList(part.substr(4));
    } else if (part.rfind("re:", 0) == 0) {
      re = ParseCodeList(part.substr(3));
    }
  }
  if (circle.empty() && re.empty()) circle = {3};
}

std::string ObjectAdsCf::StepText(const std::vector<int>& circle, const std::vector<int>& re) {
  if (circle.empty()) return re.empty() ? "cir:" : "re:" + Join(re);
  std::string out = "cir:" + Join(circle);
  if (!re.empty()) out += "#re:" + Join(re);
  return out;
}

// Reads "1,10,2;11,20,3" as two ranges. An item without exactly three readable numbers is skipped
// and the rest are kept; order and overlap are not checked.
std::vector<IntervalLevelShowfull> ObjectAdsCf::ParseIntervals(std::string_view text) {
  std::vector<IntervalLevelShowfull> out;
  if (Trim(text).empty()) return out;
  for (std::string_view item : SplitView(text, ';')) {
    const auto parts = SplitView(item, ',');
    IntervalLevelShowfull r;
    if (parts.size() != 3 || !ReadInt(parts[0], r.startlevel) || !ReadInt(parts[1], r.endLevel) ||
        !ReadInt(parts[2], r.deltal4Show))
      continue;
    if (out.size() == kMaxIntervals) {
      Debug::LogWarning("ads: more than ", kMaxIntervals, " level ranges; the rest are dropped");
      break;
    }
    out.push_back(r);
  }
  return out;
}

std::string ObjectAdsCf::IntervalsText(const std::vector<IntervalLevelShowfull>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i)
    out += (i ? ";" : "") + std::to_string(list[i].startlevel) + "," +
           std::to_string(list[i].endLevel) + "," + std::to_string(list[i].deltal4Show);
  return out;
}

// Each integer field is the fallback for its own key, so a key never stored keeps the struct's
// default. The lists fall back to the texts given here instead.
ObjectAdsCf ObjectAdsCf::FromStore(std::string_view code) {
  ObjectAdsCf c;
  c.countrycode = std::string(code);
  c.countrycode = PlayerPrefs::GetString("cf_countrycode", "default");
  c.showSplashAt = PlayerPrefs::GetInt("cf_show_splas", c.showSplashAt);
  c.countWaitSplash = PlayerPrefs::GetInt("cf_wait_splash", c.countWaitSplash);
  c.typeBanner = PlayerPrefs::GetInt("cf_typeBanner", c.typeBanner);
  ParseStepText(PlayerPrefs::GetString("cf_step_banner", "cir:3"), c.bnStepShowCircle,
                c.bnStepShowRe);
  c.nativeStepShow = ParseCodeList(PlayerPrefs::GetString("cf_step_native", "0,10"));
  c.fullTotalOfday = PlayerPrefs::GetInt("cf_fullTotalOfday", c.fullTotalOfday);
  c.fullLevelStart = PlayerPrefs::GetInt("cf_fullLevelStart", c.fullLevelStart);
  c.fullDefaultNumover = PlayerPrefs::GetInt("cf_fulldefaultnumover", c.fullDefaultNumover);
  c.listIntervalShow = ParseIntervals(PlayerPrefs::GetString("cf_fullNumover", ""));
  c.fullDeltatime = PlayerPrefs::GetInt("cf_fullDeltatime", c.fullDeltatime);
  c.typeLoadStart = PlayerPrefs::GetInt("cf_type_full_start", c.typeLoadStart);
  ParseStepText(PlayerPrefs::GetString("cf_step_full", "cir:3"), c.fullStepShowCircle,
                c.fullStepShowRe);
  c.giftTotalOfday = PlayerPrefs::GetInt("cf_giftTotalOfday", c.giftTotalOfday);
  c.giftDeltatime = PlayerPrefs::GetInt("cf_giftDeltatime", c.giftDeltatime);
  ParseStepText(PlayerPrefs::GetString("cf_step_gift", "cir:3"), c.giftStepShowCircle,
                c.giftStepShowRe);
  return c;
}

// Uses keys that FromStore reads, so settings chosen in this run carry over to the next.
void ObjectAdsCf::saveAllConfig() const {
  PlayerPrefs::SetInt("cf_show_splas", showSplashAt);
  PlayerPrefs::SetInt("cf_wait_splash", countWaitSplash);
  PlayerPrefs::SetString("cf_step_banner", StepText(bnStepShowCircle, bnStepShowRe));
  PlayerPrefs::SetInt("cf_fullTotalOfday", fullTotalOfday);
  PlayerPrefs::SetInt("cf_fullLevelStart", fullLevelStart);
  PlayerPrefs::SetInt("cf_fulldefaultnumover", fullDefaultNumover);
  PlayerPrefs::SetString("cf_fullNumover", IntervalsText(listIntervalShow));
  PlayerPrefs::SetInt("cf_fullDeltatime", fullDeltatime);
  PlayerPrefs::SetInt("cf_type_full_start", typeLoadStart);
  PlayerPrefs::SetString("cf_step_full", StepText(fullStepShowCircle, fullStepShowRe));
  PlayerPrefs::SetInt("cf_giftTotalOfday", giftTotalOfday);
  PlayerPrefs::SetInt("cf_giftDeltatime", giftDeltatime);
  PlayerPrefs::SetString("cf_step_gift", StepText(giftStepShowCircle, giftStepShowRe));
}

AdsHelper& AdsHelper::Instance() {
  static AdsHelper instance;
  return instance;
}

// The settings must be read first: the daily counts take their totals from them, and initListGift
// its adapter codes.
void AdsHelper::InitConfig() {
  currConfig = ObjectAdsCf::FromStore("default");
  adsConfigAllRegion.clear();
  adsConfigAllRegion.emplace_back(currConfig.countrycode, currConfig);
  // A new run of the app: nothing shown yet, nobody waiting.
  tGiftShow = 0;
  _cbGiftLoad = {};
  _cbGiftShow = {};
  idxGiftLoad = stepGiftLoad = countGiftLoad = idxGiftShowCircle = 0;
  giftIsloadWhenErr = false;
  checkTotalShowGiftFull();
  initListGift();
}

int64_t AdsHelper::NowMs() const {
  if (nowOverrideMs >= 0) return nowOverrideMs;
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// countGiftShowOfDay is what is left for today, counted down by showGift. A later local date
// restores both counts to their totals. With no date stored, the zeros make today later, so a
// first run also resets and takes analy_pr_dayReturn from -1 to 0.
void AdsHelper::checkTotalShowGiftFull() {
  countFullShowOfDay = PlayerPrefs::GetInt("mem_ads_count_showFull", currConfig.fullTotalOfday);
  countGiftShowOfDay = PlayerPrefs::GetInt("mem_ads_count_showGift", currConfig.giftTotalOfday);
  const std::time_t t = static_cast<std::time_t>(NowMs() / 1000);
  std::tm now{};
  localtime_r(&t, &now);
  const int y = now.tm_year + 1900, m = now.tm_mon + 1, d = now.tm_mday;
  const int sy = PlayerPrefs::GetInt("mem_ads_year_showGift", 0);
  const int sm = PlayerPrefs::GetInt("mem_ads_month_showGift", 0);
  const int sd = PlayerPrefs::GetInt("mem_ads_day_showGift", 0);
  const bool later = y > sy || (y == sy && (m > sm || (m == sm && d > sd)));
  if (!later) return;  // same day, or a clock that went backwards
  countGiftShowOfDay = currConfig.giftTotalOfday;
  countFullShowOfDay = currConfig.fullTotalOfday;
  PlayerPrefs::SetInt("mem_ads_count_showGift", countGiftShowOfDay);
  PlayerPrefs::SetInt("mem_ads_count_showFull", countFullShowOfDay);
  PlayerPrefs::SetInt("mem_ads_day_showGift", d);
  PlayerPrefs::SetInt("mem_ads_month_showGift", m);
  PlayerPrefs::SetInt("mem_ads_year_showGift", y);
  const int days = PlayerPrefs::GetInt("analy_pr_dayReturn", -1);
  PlayerPrefs::SetInt("analy_pr_dayReturn", days == INT32_MAX ? days : days + 1);
}

void AdsHelper::RegisterAdapter(int code, AdsBase& adapter) {
  listAds[code] = Ref<AdsBase>(adapter);
  initListGift();
}

void AdsHelper::UnregisterAdapter(int code, AdsBase& adapter) {
  auto it = listAds.find(code);
  // Another adapter may have registered under this code since, and its entry must stay. The step
  // lists are not rebuilt here, so their users check each Ref for null.
  if (it != listAds.end() && (it->second.get() == &adapter || !it->second)) listAds.erase(it);
}

// Codes without a living adapter drop out, so list positions can differ from those in the
// settings, and a shorter circle can leave the show index past its end.
void AdsHelper::initListGift() {
  auto build = [this](const std::vector<int>& codes, std::vector<Ref<AdsBase>>& out) {
    out.clear();
    for (int c : codes)
      if (auto it = listAds.find(c); it != listAds.end() && it->second) out.push_back(it->second);
  };
  build(currConfig.giftStepShowCircle, listStepShowGiftCircle);
  build(currConfig.giftStepShowRe, listStepShowGiftRe);
  if (idxGiftShowCircle >= static_cast<int>(listStepShowGiftCircle.size())) idxGiftShowCircle = 0;
}

bool AdsHelper::isGift4Show(bool isAll) {
  for (const auto& a : listStepShowGiftCircle)
    if (AdsBase* ad = a.get(); ad && ad->getGiftLoaded()) return true;
  // The Re list counts only when the circle is empty or isAll is set.
  if (!listStepShowGiftCircle.empty() && !isAll) return false;
  for (const auto& a : listStepShowGiftRe)
    if (AdsBase* ad = a.get(); ad && ad->getGiftLoaded()) return true;
  return false;
}

// Returns -1 when the day's count is used up, 2 when it is too soon and 1 when a video may play.
// With giftDeltatime 60000, 59999 ms after the last show gives 2 and 60000 gives 1.
int AdsHelper::checkShowGift() const {
  if (countGiftShowOfDay <= 0) return -1;
  if (NowMs() - tGiftShow < currConfig.giftDeltatime) return 2;
  return 1;
}

// Returns 0 when an adapter accepted, -1 when the count or interval forbids a show, and -2 when no
// adapter accepted. A negative result drops cb, so the caller must act on the return value.
int AdsHelper::showGift(AdCallBack cb) {
  _cbGiftShow = {};
  if (idxGiftShowCircle >= static_cast<int>(listStepShowGiftCircle.size())) idxGiftShowCircle = 0;
  const int check = checkShowGift();
  if (check == 2) {
    loadGift4ThisTurn();
    return -1;
  }
  if (check == -1) return -1;
  FIRhelper::logEvent("show_ads_reward_call");
  giftIsloadWhenErr = true;
  _cbGiftShow = std::move(cb);

  // The adapter forwards to whoever asked last; the orchestrator outlives every adapter.
  auto forward = [](AD_State s) {
    if (AdCallBack cb = AdsHelper::Instance()._cbGiftShow) cb(s);
  };
  auto tryShow = [&](AdsBase& ad) {
    if (!ad.getGiftLoaded()) return false;
    if (countGiftShowOfDay - 1 >= 0) {
      --countGiftShowOfDay;
      PlayerPrefs::SetInt("mem_ads_count_showGift", countGiftShowOfDay);
    }
    if (!ad.showGift(forward)) return false;
    tGiftShow = NowMs();
    FIRhelper::logEvent("show_ads_reward_" + std::to_string(ad.adsType));
    return true;
  };
  bool shown = false;
  const int n = static_cast<int>(listStepShowGiftCircle.size());
  for (int k = 0; k < n && !shown; ++k) {
    Ref<AdsBase> a = listStepShowGiftCircle[idxGiftShowCircle];
    // Moved on before the attempt, so the next request begins after the adapter that showed. With
    // three adapters and index 1 the order is 1, 2, 0; if 2 shows, the next request starts at 0.
    idxGiftShowCircle = (idxGiftShowCircle + 1) % n;
    AdsBase* ad = a.get();
    if (!ad) continue;
    if (tryShow(*ad)) {
      shown = true;
    } else if (giftIsloadWhenErr) {
      ad->loadGift({});
    }
  }
  for (size_t k = 0; k < listStepShowGiftRe.size() && !shown; ++k)
    if (AdsBase* ad = listStepShowGiftRe[k].get()) shown = tryShow(*ad);
  if (!shown) {
    _cbGiftShow = {};
    loadGift4ThisTurn();
    return -2;
  }
  const int count = PlayerPrefs::GetInt("count_gift_4_point", 0);
  PlayerPrefs::SetInt("count_gift_4_point", count == INT32_MAX ? count : count + 1);
  checkLogVipAds();
  AnaLyticHelper::AdjustLog(AdjustEventName::Watch_ads, {});
  return 0;
}

// Logs once per step of points reached. With a step of 10 and a low point under 23, 7 rewarded and
// 1 full-screen ad make 3*7 + 2*1 = 23 points, rounded down to 20 and logged as SR_020; the next
// event comes at 30.
void AdsHelper::checkLogVipAds() {
  const int64_t points = 3LL * PlayerPrefs::GetInt("count_gift_4_point", 0) +
                         2LL * PlayerPrefs::GetInt("count_full_4_point", 0);
  if (points <= LowPoint4LogVipAds || StepPoint4LogVipAds <= 0) return;
  const int64_t m64 = (points / StepPoint4LogVipAds) * StepPoint4LogVipAds;
  const int m = static_cast<int>(std::min<int64_t>(m64, INT32_MAX));
  if (m == PlayerPrefs::GetInt("point_last_log_vipads", 0)) return;
  PlayerPrefs::SetInt("point_last_log_vipads", m);
  char name[32];
  std::snprintf(name, sizeof name, "SR_%03d", m);
  FIRhelper::logEvent(name);
}

// Starts a new load round and drops any callback still waiting. A request refused by the count or
// the time still raises giftLoadRequests, but does not call cb.
void AdsHelper::loadGift4ThisTurn(AdCallBack cb) {
  ++giftLoadRequests;
  _cbGiftLoad = {};
  if (countGiftShowOfDay <= 0) return;
  // Loading may begin 30 seconds before showing is allowed: with giftDeltatime 60000, from 30000
  // ms after the last show.
  if (NowMs() - tGiftShow < static_cast<int64_t>(currConfig.giftDeltatime) - 30000) return;
  _cbGiftLoad = std::move(cb);
  initListGift();
  if (!listStepShowGiftCircle.empty()) {
    idxGiftLoad = idxGiftShowCircle;
    stepGiftLoad = 0;
    countGiftLoad = static_cast<int>(listStepShowGiftCircle.size());
  } else {
    idxGiftLoad = 0;
    stepGiftLoad = 1;
    countGiftLoad = static_cast<int>(listStepShowGiftRe.size());
  }
  loadGiftCircle();
}

// Tries one adapter per call, and a failed load calls it again. With circle A, B, index 1 and Re
// list C, the order is B, A, C; the next failure finds countGiftLoad at 0 and reports AD_LOAD_FAIL
// to the waiting callback.
void AdsHelper::loadGiftCircle() {
  auto fail = [this] {
    if (AdCallBack cb = std::move(_cbGiftLoad)) {
      _cbGiftLoad = {};
      cb(AD_State::AD_LOAD_FAIL);
    }
  };
  if (countGiftLoad - 1 < 0) return fail();
  std::vector<Ref<AdsBase>>& list = stepGiftLoad == 0 ? listStepShowGiftCircle : listStepShowGiftRe;
  const int i = idxGiftLoad;
  const bool inCircle = stepGiftLoad == 0;
  // Index, count and list move on before loadGift runs, because an adapter that fails at once
  // re-enters this method from inside that call.
  idxGiftLoad = list.empty() ? 0 : (i + 1) % static_cast<int>(list.size());
  --countGiftLoad;
  if (inCircle && countGiftLoad <= 0) {
    stepGiftLoad = 1;
    idxGiftLoad = 0;
    countGiftLoad = static_cast<int>(listStepShowGiftRe.size());
  }
  AdsBase* ad = i >= 0 && i < static_cast<int>(list.size()) ? list[i].get() : nullptr;
  if (!ad) return fail();
  ad->loadGift([](AD_State s) {
    if (s == AD_State::AD_LOAD_FAIL) AdsHelper::Instance().loadGiftCircle();
  });
}

// The result points into adsConfigAllRegion, so use it before that list changes.
const ObjectAdsCf* AdsHelper::FindRegion(std::string_view code) const {
  for (const auto& [c, cfg] : adsConfigAllRegion)
    if (c == code) return &cfg;
  return nullptr;
}

// Takes the country's settings, else those of "default"; with neither, currConfig stays and is
// saved as it is. The adapter lists follow at the next initListGift, run by a registration or an
// accepted load request.
void AdsHelper::configWithRegion() {
  const std::string country = GameHelper::Instance ? GameHelper::Instance->countryCode
                                                   : PlayerPrefs::GetString("mem_countryCode", "");
  const ObjectAdsCf* c = FindRegion(country);
  if (!c) c = FindRegion("default");
  if (c) currConfig = *c;
  currConfig.saveAllConfig();
  ++regionSelections;
  // The rewarded adapter lists are built from currConfig when the adapters exist.
  Debug::Log("ads: settings of ", c ? c->countrycode : currConfig.countrycode, " for country ",
             country.empty() ? "(unknown)" : country);
}

}  // namespace ml

#include "services/AdsHelper.h"

#include <charconv>

#include "platform/log.h"
#include "platform/store.h"
#include "services/GameHelper.h"

namespace ml {

namespace {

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

void AdsHelper::InitConfig() {
  currConfig = ObjectAdsCf::FromStore("default");
  adsConfigAllRegion.clear();
  adsConfigAllRegion.emplace_back(currConfig.countrycode, currConfig);
}

const ObjectAdsCf* AdsHelper::FindRegion(std::string_view code) const {
  for (const auto& [c, cfg] : adsConfigAllRegion)
    if (c == code) return &cfg;
  return nullptr;
}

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

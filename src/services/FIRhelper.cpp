/*
 * Sends named events to the cloud service, the analytics record and the log, and turns a remote
 * JSON document into stored settings. Start asks for a dependency check; an Available answer leads
 * through OnDependencies and StartFetch to OnFetchComplete and DeliverDocument, which swaps in the
 * new values and queues parserConfig. That writes ad, game and level settings to the store, the
 * levels in slices over later dispatcher turns. Service answers that touch the component hop to
 * the main thread with a Ref that is looked up again there, so a late one does nothing once the
 * component is gone. The ready flag and the active values are shared by the whole file and do not
 * belong to the component.
 */
#include "services/FIRhelper.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>

#include "core/JsonDecoder.h"
#include "core/PlayerPrefsUtil.h"
#include "level/LevelController.h"
#include "platform/analytics.h"
#include "platform/dispatcher.h"
#include "platform/log.h"
#include "platform/store.h"
#include "services/AdsHelper.h"
#include "services/GameHelper.h"
#include "services/ServiceSettings.h"

namespace ml {

FIRhelper* FIRhelper::Instance = nullptr;

namespace {

// Gates only what goes to CloudService; Analytics and the log get events either way.
bool g_ready = false;
// The last accepted document as key and text pairs. OnDestroy leaves it alone, so the values
// outlive the component.
FIRhelper::Values g_active;

// A remote document stays small: what the game reads from it fits well within these.
constexpr size_t kMaxMembers = 1024;
constexpr size_t kMaxKeyLength = 128;
constexpr size_t kMaxValueLength = 256 * 1024;
// Counts accepted regions, not the entries looked at.
constexpr size_t kMaxRegions = 300;
constexpr size_t kMaxPushText = 4096;

// The dependency check: shared with the thread the check ends on.
struct DependencyCheck {
  // Guards all the fields below; callbacks are run after it is released.
  std::mutex lock;
  std::vector<std::function<void(DependencyStatus)>> waiting;
  bool running = false;
  bool completed = false;
  // Means something only once completed is true.
  DependencyStatus result = DependencyStatus::UnavailableOther;
};
// Built on first use; the language makes that initialization happen once even when two threads
// arrive together.
DependencyCheck& Check() {
  static DependencyCheck c;
  return c;
}

std::string Printable(std::string_view s, size_t max) {
  std::string out;
  for (unsigned char c : s.substr(0, max))
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  if (s.size() > max) out += "...";
  return out;
}

// Accepts 1 to 128 bytes from '!' to '~'. A space is refused here, although Printable lets it
// through.
bool IsKey(std::string_view k) {
  if (k.empty() || k.size() > kMaxKeyLength) return false;
  for (unsigned char c : k)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

// The whole text must be one number: " 12 " and "+5" pass, "12px" does not. Spaces and '+' are
// stripped first because from_chars accepts neither.
bool ParseNumber(std::string_view s, double& v) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.size() > 64) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Tested before the range error, because from_chars moves p past an out-of-range number too:
  // "1e999" goes on to the next branch, "1e999x" stops here.
  if (p != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // A number beyond a double is still a number: its key's range decides what it becomes.
    // The decoder tells a huge one from a tiny one.
    const JsonValue n = JsonDecoder().DecodeText(s);
    if (!n.IsNumber()) return false;
    v = n.AsDouble();
    return true;
  }
  return ec == std::errc() && std::isfinite(v);  // "nan" and "inf" are words, not numbers
}

// Drops the fraction toward zero (2.9 gives 2, -2.9 gives -2) and holds larger values at the int
// limits. The limits are tested before the cast, since casting a double outside int's range is
// undefined. v must not be NaN, which neither comparison would catch.
int ToInt(double v) {
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(std::trunc(v));
}

// A number member of a country object, held to [lo, hi]; false when absent or not a number.
bool Member(const JsonValue& obj, const char* name, int lo, int hi, int& out) {
  // When this returns false, out keeps its value, so callers can preset a default. A quoted "5" is
  // a string and does not count as a number.
  const JsonValue* m = obj.Find(name);
  if (!m || !m->IsNumber()) return false;  // one too large for a double is held to hi
  // Saturates first, then clamps: 1e12 with the range 0..86400 becomes INT_MAX and then 86400.
  out = std::clamp(ToInt(m->AsDouble()), lo, hi);
  return true;
}

bool TextMember(const JsonValue& obj, const char* name, std::string& out) {
  // Like Member, leaves out alone on false. An empty string is accepted and replaces what out
  // held.
  const JsonValue* m = obj.Find(name);
  if (!m || !m->IsString() || m->AsString().size() > 4096) return false;
  out = m->AsString();
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Named events

bool FIRhelper::isInitialized() {
  return g_ready;
}
void FIRhelper::SetInitialized(bool ready) {
  g_ready = ready;
}

void FIRhelper::logEvent(std::string_view name) {
  // Events logged before the service is ready are not kept for it; they reach only the two records
  // below.
  if (g_ready) CloudService::LogEvent(std::string(name));
  Analytics::Record("engine", std::string(name));
  Debug::Log("event: " + std::string(name));
}

void FIRhelper::logEvent(std::string_view name, std::string_view parameter, int value) {
  logEvent(name, parameter, std::to_string(value));
}

void FIRhelper::logEvent(std::string_view name, std::string_view parameter,
                         std::string_view value) {
  std::vector<std::pair<std::string, std::string>> p{{std::string(parameter), std::string(value)}};
  if (g_ready) CloudService::LogEvent(std::string(name), p);
  Analytics::Record("engine", std::string(name), p);
  Debug::Log("event: " + std::string(name) + " " + std::string(parameter) + "=" +
             std::string(value));
}

// Dropped without a trace when the service is not ready: unlike events, properties go to no other
// record.
void FIRhelper::setUserProperty(std::string_view name, std::string_view property) {
  if (g_ready) CloudService::SetUserProperty(std::string(name), std::string(property));
}

std::string FIRhelper::LevelEventName(int level, std::string_view suffix) {
  char buf[32];
  // Three digits is a minimum width: level 7 with suffix "_win" gives "level_007_win", level 1234
  // gives "level_1234...". The longest int still fits in buf.
  std::snprintf(buf, sizeof buf, "level_%03d", level);
  return buf + std::string(suffix);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void FIRhelper::CheckDependencies(std::function<void(DependencyStatus)> done) {
  // Concurrent callers share one check, and its answer is kept until ResetDependencyCheck. A
  // caller is answered at once, joins the waiting list, or joins it and starts the check. An empty
  // done is allowed.
  DependencyCheck& c = Check();
  bool start = false, answered = false;
  DependencyStatus result = DependencyStatus::UnavailableOther;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.completed) {
      answered = true;
      result = c.result;
    } else {
      c.waiting.push_back(std::move(done));
      // Read and set under the same lock, so two threads arriving together cannot both start a
      // check.
      start = !c.running;
      c.running = true;
    }
  }
  if (answered) {
    // Called on the caller's own thread and outside the lock, so done may itself call
    // CheckDependencies without deadlock.
    if (done) done(result);
    return;
  }
  if (!start) return;
  CloudService::CheckDependencies([](DependencyStatus status) {
    DependencyCheck& c = Check();
    std::vector<std::function<void(DependencyStatus)>> waiting;
    {
      std::lock_guard<std::mutex> hold(c.lock);
      c.result = status;
      c.completed = true;
      c.running = false;
      // The list is taken out in the same locked step that sets completed: a caller is either in
      // this list or sees the finished answer, so none is missed. The callbacks then run unlocked,
      // on whichever thread the answer came.
      waiting.swap(c.waiting);
    }
    for (auto& w : waiting)
      if (w) w(status);
  });
}

void FIRhelper::ResetDependencyCheck() {
  DependencyCheck& c = Check();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.running) return;  // the answer on its way still empties the list
  c.completed = false;
  c.waiting.clear();
}

void FIRhelper::Awake() {
  // The first component to wake stays the instance; a later one asks for its own destruction and
  // loads nothing.
  if (Instance && Instance != this) {
    scene().Destroy(*this);
    return;
  }
  Instance = this;
  verapp = PlayerPrefs::GetInt("mem_verapp", 100);
  isPostData = PlayerPrefs::GetInt("mem_post_data", 0);
  gcm_id = PlayerPrefs::GetString("get_gcm_id", "");
  listOtherGame.clear();
  Analytics::Record("engine", "Login", {{"Login", "1"}});
}

void FIRhelper::Start() {
  // A duplicate turned away in Awake must not reset the state of the live instance.
  if (Instance != this) return;
  statusInitFir = 0;
  // Readiness has to be earned again by this component's own check, even if SetInitialized or an
  // earlier instance had set it.
  g_ready = false;
  Ref<FIRhelper> self(this);
  CheckDependencies([self](DependencyStatus status) {
    MainThreadDispatcher::Enqueue([self, status] {
      if (FIRhelper* f = self.get()) f->OnDependencies(status);
    });
  });
}

void FIRhelper::OnDestroy() {
  // A duplicate leaves the live instance's listeners and ready flag in place.
  if (Instance != this) return;
  CloudService::SetTokenListener(nullptr);
  CloudService::SetMessageListener(nullptr);
  Instance = nullptr;
  g_ready = false;
}

void FIRhelper::OnDependencies(DependencyStatus status) {
  // On this path statusInitFir stays 0, no listener is set and nothing is fetched; settings keep
  // what the store holds.
  if (status != DependencyStatus::Available) {
    Debug::Log("service: dependencies not available (", DependencyStatusName(status),
               "); running on stored values");
    return;
  }
  statusInitFir = 1;
  g_ready = true;
  // Goes straight to the service, so this event does not appear in Analytics or the log.
  CloudService::LogEvent("login");
  Ref<FIRhelper> self(this);
  // Both listeners are set before RegisterForPush, so a token that registration brings at once
  // still finds its receiver.
  CloudService::SetTokenListener([self](std::string token) {
    MainThreadDispatcher::Enqueue([self, token = std::move(token)]() mutable {
      if (FIRhelper* f = self.get()) f->OnNewToken(std::move(token));
    });
  });
  // Captures nothing and only logs, so unlike the token it needs no hop to the main thread.
  CloudService::SetMessageListener([](std::string from, CloudService::Params data) {
    Debug::Log("from: ", Printable(from, 256));
    size_t n = 0;
    for (const auto& [k, v] : data) {
      // Bounds the log output of one message to 64 pairs, each trimmed by Printable.
      if (++n > 64) break;
      Debug::Log(Printable(k, 128), ": ", Printable(v, 512));
    }
  });
  CloudService::RegisterForPush();
  StartFetch();
}

void FIRhelper::StartFetch() {
  if (fetchesStarted > 0) return;  // once per run
  // Raised before the fetch begins, so a failed fetch is not tried again.
  ++fetchesStarted;
  RemoteSource src;
  src.file = ServiceSettings::RemoteConfigFile();
  // A configured file wins; the address is used only when no file is set.
  if (src.file.empty()) src.url = ServiceSettings::RemoteConfigUrl();
  src.maxBytes = ServiceSettings::kMaxRemoteDocument;
  Ref<FIRhelper> self(this);
  CloudService::Fetch(std::move(src), [self](FetchResult r) {
    MainThreadDispatcher::Enqueue([self, r = std::move(r)]() mutable {
      if (FIRhelper* f = self.get()) f->OnFetchComplete(std::move(r));
    });
  });
}

void FIRhelper::OnFetchComplete(FetchResult result) {
  // A failed fetch leaves both the active values and the stored settings as they were.
  if (result.status != FetchStatus::Success) {
    Debug::Log("service: remote configuration not fetched (", FetchStatusName(result.status),
               result.error.empty() ? "" : ": ", result.error, ")");
    return;
  }
  std::string error;
  if (!DeliverDocument(result.document, &error))
    Debug::LogWarning("service: remote configuration refused: ", error);
}

void FIRhelper::OnNewToken(std::string token) {
  Debug::Log("service: push token ", Printable(token, 256));
  // An empty token is logged but does not wipe the stored one.
  if (token.empty()) return;
  if (token.size() > kMaxPushText || Printable(token, kMaxPushText) != token) {
    Debug::LogWarning("service: push token refused (not printable, or too long)");
    return;
  }
  gcm_id = token;
  PlayerPrefs::SetString("get_gcm_id", gcm_id);
}

// ---------------------------------------------------------------------------------------------
// The remote document

bool FIRhelper::ParseDocument(std::string_view document, Values& out, std::string& error) {
  // Flattens the document's top level to text: 5 becomes "5", true becomes "true", null becomes
  // empty and nested values become JSON text. Bad members are skipped one by one; a bad document
  // as a whole returns false with out empty.
  out.clear();
  if (document.size() > ServiceSettings::kMaxRemoteDocument) {
    error =
        "document larger than " + std::to_string(ServiceSettings::kMaxRemoteDocument) + " bytes";
    return false;
  }
  JsonDecoder decoder;
  const JsonValue root = decoder.DecodeText(document);
  if (!decoder.errorMessage.empty()) {
    error = decoder.errorMessage;
    return false;
  }
  if (!root.IsObject()) {
    error = "document is not a JSON object";
    return false;
  }
  for (const auto& [key, value] : root.AsObject()) {
    // Counts accepted values, so skipped members do not use up the limit.
    if (out.size() == kMaxMembers) {
      Debug::LogWarning("service: remote document: more than ", kMaxMembers,
                        " values; the rest are ignored");
      break;
    }
    if (!IsKey(key)) {
      Debug::LogWarning(
          "service: remote document: a key that is empty, too long or not "
          "printable is ignored");
      continue;
    }
    std::string text;
    switch (value.type()) {
      case JsonValue::Type::String:
        text = value.AsString();
        break;
      // The empty text makes a null read like an absent key, since GetValue answers "" for both.
      case JsonValue::Type::Null:
        break;
      case JsonValue::Type::Bool:
        text = value.AsBool() ? "true" : "false";
        break;
      default:
        // Takes numbers, arrays and objects. ads_region may therefore arrive as an object or as a
        // string holding JSON; ParseAdsRegion gets text either way.
        text = EncodeText(value);
        break;
    }
    if (text.size() > kMaxValueLength) {
      Debug::LogWarning("service: remote value ", key, " longer than ", kMaxValueLength,
                        " bytes is ignored");
      continue;
    }
    out.emplace_back(key, std::move(text));
  }
  return true;
}

const FIRhelper::Values& FIRhelper::ActiveValues() {
  return g_active;
}

std::string FIRhelper::GetValue(std::string_view key) {
  // Scans in document order and returns the first match.
  for (const auto& [k, v] : g_active)
    if (k == key) return v;
  return "";
}

bool FIRhelper::IntValue(std::string_view key, int& out) {
  double d;
  const std::string text = GetValue(key);
  // An absent key is an empty text and fails here with a warning, so callers for whom absence is
  // normal test GetValue first. On failure out is unchanged.
  if (!ParseNumber(text, d)) {
    Debug::LogWarning("service: remote ", key, " is not a number: ", Printable(text, 64));
    return false;
  }
  out = ToInt(d);
  return true;
}

bool FIRhelper::DeliverDocument(std::string_view document, std::string* error) {
  Values values;
  std::string why;
  // Parsed into a local, so a refused document leaves the active values untouched.
  if (!ParseDocument(document, values, why)) {
    if (error) *error = why;
    return false;
  }
  // Replaces the whole set: a key missing from the new document is gone, not carried over. True
  // means accepted, not yet applied; parserConfig reads the active values when its turn comes, so
  // two documents delivered before then are both handled as the second.
  g_active = std::move(values);  // activation
  Ref<FIRhelper> self(this);
  MainThreadDispatcher::Enqueue([self] {
    if (FIRhelper* f = self.get()) f->parserConfig();
  });
  return true;
}

bool FIRhelper::ParseAdsRegion(const std::string& text) {
  JsonDecoder decoder;
  const JsonValue root = decoder.DecodeText(text);
  if (!decoder.errorMessage.empty() || !root.IsObject()) {
    Debug::LogWarning("service: ads_region is not a JSON object",
                      decoder.errorMessage.empty() ? "" : ": ", decoder.errorMessage);
    return false;
  }
  // Collected aside, so the ad settings in AdsHelper change only if at least one entry is usable.
  std::vector<std::pair<std::string, ObjectAdsCf>> regions;
  constexpr int kDay = 86400;  // seconds; keeps the millisecond values inside an int
  for (const auto& [rawCode, obj] : root.AsObject()) {
    if (regions.size() == kMaxRegions) break;
    std::string code =
        rawCode == GameHelper::CountryDefault ? rawCode : GameHelper::CleanCountry(rawCode);
    if (code.empty() || !obj.IsObject()) {
      Debug::LogWarning("service: ads_region entry ", Printable(rawCode, 16),
                        " skipped (not a country code with an object)");
      continue;
    }
    // Starts from the stored settings for this country, so optional members that the document
    // leaves out keep their stored values.
    ObjectAdsCf c = ObjectAdsCf::FromStore(code);
    c.countrycode = code;
    int fullSec = 0, giftSec = 0;
    // All seven are required. c is a local copy and nothing has been stored yet, so a skipped
    // entry has no effect.
    if (!Member(obj, "typeBanner", 0, 100, c.typeBanner) ||
        !Member(obj, "fullTotalOfday", 0, 100000, c.fullTotalOfday) ||
        !Member(obj, "fullLevelStart", 0, 1000000, c.fullLevelStart) ||
        !Member(obj, "defaultFullNumover", 0, 1000, c.fullDefaultNumover) ||
        !Member(obj, "fullDeltatime", 0, kDay, fullSec) ||
        !Member(obj, "giftTotalOfday", 0, 100000, c.giftTotalOfday) ||
        !Member(obj, "giftDeltatime", 0, kDay, giftSec)) {
      Debug::LogWarning("service: ads_region entry ", code,
                        " skipped: a required number is missing or not a number");
      continue;
    }
    // Seconds to milliseconds: 30 becomes 30000, and a full day gives 86400000, well below
    // INT_MAX.
    c.fullDeltatime = fullSec * 1000;
    c.giftDeltatime = giftSec * 1000;
    std::string t;
    if (TextMember(obj, "interval_showfull", t))
      c.listIntervalShow = ObjectAdsCf::ParseIntervals(t);
    if (TextMember(obj, "step_show_banner", t))
      ObjectAdsCf::ParseStepText(t, c.bnStepShowCircle, c.bnStepShowRe);
    if (TextMember(obj, "step_show_native", t)) c.nativeStepShow = ObjectAdsCf::ParseCodeList(t);
    if (TextMember(obj, "step_show_full", t))
      ObjectAdsCf::ParseStepText(t, c.fullStepShowCircle, c.fullStepShowRe);
    if (TextMember(obj, "step_show_gift", t))
      ObjectAdsCf::ParseStepText(t, c.giftStepShowCircle, c.giftStepShowRe);
    // This key and cf_wait_splash carry no country code: every entry that has the member writes
    // the same key, and the last one stands.
    if (Member(obj, "cf_show_splash_at", 0, 1000, c.showSplashAt))
      PlayerPrefs::SetInt("cf_show_splas", c.showSplashAt);
    if (Member(obj, "cf_show_splash_wait", 0, 600, c.countWaitSplash))
      PlayerPrefs::SetInt("cf_wait_splash", c.countWaitSplash);
    // Defaults for absent members. A showat of -1, given or by default, means configAppOpenAd is
    // not called.
    int showat = -1, firstOpen = 0, deltime = 30;
    Member(obj, "cf_open_ad_showat", -1, 1000, showat);
    Member(obj, "cf_open_ad_show_firstopen", 0, 1, firstOpen);
    Member(obj, "cf_open_ad_deltime", 0, kDay, deltime);
    if (showat != -1 && GameHelper::Instance)
      GameHelper::Instance->configAppOpenAd(showat, firstOpen, deltime);
    auto same = [&](const auto& e) { return e.first == code; };
    // If two raw codes clean to the same country, the later entry replaces the earlier one in its
    // place, so each code appears once.
    if (auto it = std::find_if(regions.begin(), regions.end(), same); it != regions.end())
      it->second = std::move(c);
    else
      regions.emplace_back(code, std::move(c));
  }
  if (regions.empty()) {
    Debug::LogWarning("service: ads_region holds no usable entry; ad settings unchanged");
    return false;
  }
  AdsHelper& ads = AdsHelper::Instance();
  // The map always holds a default entry: the stored settings unless the document gave one.
  if (std::none_of(regions.begin(), regions.end(),
                   [](const auto& e) { return e.first == GameHelper::CountryDefault; })) {
    ObjectAdsCf stored = ObjectAdsCf::FromStore(GameHelper::CountryDefault);
    stored.countrycode = GameHelper::CountryDefault;
    regions.emplace_back(GameHelper::CountryDefault, std::move(stored));
  }
  ads.adsConfigAllRegion = std::move(regions);
  ads.configWithRegion();
  return true;
}

// The remote level texts, in their order, and the entries of the one being stored.
struct FIRhelper::LevelJob {
  std::vector<std::pair<bool, std::string>> texts;  // true: an army text, false: the maps
  // Index of the next text to decode; those before it are already turned into entries.
  size_t nextText = 0;
  std::vector<LevelController::RemoteEntry> entries;
  // Entries below this index are written. When it equals entries.size(), the next text is due.
  size_t stored = 0;
};

void FIRhelper::parserConfig() {
  // A document that comes while the levels of the one before are being stored: those first,
  // so that every level of both ends up as the later one says.
  if (levelJob_) {
    // Works off the older job in one go, and EndOfHandling counts its document, before levelJob_
    // can be replaced below.
    StepLevels(true);
    EndOfHandling();
  }
  {
    // What the document brings besides levels reaches the file in one commit, now.
    StoreBatch batch;
    // An exception ends the settings part only; levels already queued and the end of handling
    // still follow.
    try {
      const std::string region = GetValue("ads_region");
      if (!region.empty()) ParseAdsRegion(region);
      parserOtherConfig();
    } catch (const std::exception& e) {
      Debug::LogWarning("service: remote configuration handling stopped: ", e.what());
    }
  }
  // The first step is taken in this same turn, after the batch above has closed. Without level
  // texts levelJob_ is null and handling ends at once.
  if (levelJob_ && !StepLevels(false)) {
    ContinueLevels();
    return;
  }
  EndOfHandling();
}

void FIRhelper::EndOfHandling() {
  // Raised once a document's last level step is done, not when its document arrives.
  ++configsApplied;
  Debug::Log("service: remote configuration handled");
}

void FIRhelper::ContinueLevels() {
  Ref<FIRhelper> self(this);
  // The weak pointer ties this turn to one job. If a newer document has finished that job and set
  // its own, lock() no longer matches and the turn drops out; otherwise two chains would step the
  // new job.
  MainThreadDispatcher::Enqueue([self, job = std::weak_ptr<LevelJob>(levelJob_)] {
    FIRhelper* f = self.get();
    if (!f || !f->levelJob_ || f->levelJob_ != job.lock()) return;  // finished meanwhile
    if (f->StepLevels(false))
      f->EndOfHandling();
    else
      f->ContinueLevels();
  });
}

// One frame's share: decodes the next text, or stores the next entries of the one decoded.
// `all` does everything at once. True when nothing is left.
bool FIRhelper::StepLevels(bool all) {
  // Needs levelJob_ to be set. The reference dies with the reset calls below, which is why each is
  // followed by a return.
  LevelJob& job = *levelJob_;
  try {
    do {
      // Storing comes before decoding, so one text's entries are all written before the next
      // replaces them. With a share of 50, a text of 120 entries takes one call to decode and
      // three to store 50, 50 and 20; a last call finds nothing left and returns true.
      if (job.stored < job.entries.size()) {
        StoreBatch batch;
        const size_t end = all ? job.entries.size()
                               : std::min(job.entries.size(), job.stored + kLevelEntriesPerFrame);
        for (; job.stored < end; ++job.stored)
          PlayerPrefs::SetString(job.entries[job.stored].first, job.entries[job.stored].second);
      } else if (job.nextText < job.texts.size()) {
        const auto& [army, text] = job.texts[job.nextText++];
        job.entries = army ? LevelController::RemoteArmyEntries(text)
                           : LevelController::RemoteMapEntries(text);
        job.stored = 0;
      } else {
        levelJob_.reset();
        return true;
      }
    } while (all);
  } catch (const std::exception& e) {
    // Gives up the remaining texts and reports the job as finished, so no further turn is queued
    // and the document still counts as handled.
    Debug::LogWarning("service: remote level values stopped: ", e.what());
    levelJob_.reset();
    return true;
  }
  return false;
}

void FIRhelper::parserOtherConfig() {
  struct IntKey {
    const char* remote;
    const char* stored;
    int lo, hi;
  };
  // Where nothing else is said, the ranges keep the game playable (percentages, flags,
  // level numbers).
  auto apply = [](const IntKey& k) {
    // Absent and empty values keep the stored setting without a warning.
    if (GetValue(k.remote).empty()) return;
    int v;
    if (!IntValue(k.remote, v)) return;
    // For a range of 0..100, "150" is stored as 100 and "2.9" as 2. INT_MIN..INT_MAX in the tables
    // means no limit beyond int itself.
    PlayerPrefs::SetInt(k.stored, std::clamp(v, k.lo, k.hi));
  };
  for (const IntKey& k : {IntKey{"per_get_key_gift", "PerGetKeyAndGift", 0, 100},
                          IntKey{"per_get_only_key_or_gift", "PerGetOnlyKeyOrGift", 0, 100},
                          IntKey{"IsShowBtnCloseRatePn", "isShowBtnCloseRatePn", 0, 1},
                          IntKey{"LvShowRate1", "levelShowRating1", 0, 1000000},
                          IntKey{"LvShowRate2", "levelShowRating2", 0, 1000000},
                          IntKey{"cf_type_battle", "cf_TypeBattleFight", INT_MIN, INT_MAX}})
    apply(k);
  // The level texts are stored over the next frames, in this order (StepLevels).
  auto job = std::make_shared<LevelJob>();
  // Army texts 0 to 9 come first, then the maps. If two texts give the same entry name, the later
  // one stands.
  for (int d = 0; d <= 9; ++d) {
    std::string army = GetValue("cf_level_army" + std::to_string(d));
    if (!army.empty()) job->texts.emplace_back(true, std::move(army));
  }
  if (std::string maps = GetValue("cf_level_maps"); !maps.empty())
    job->texts.emplace_back(false, std::move(maps));
  // Set only when there is something to do, since parserConfig takes a non-null job as work left.
  if (!job->texts.empty()) levelJob_ = std::move(job);
  // The velocity ranges meet at 12, so a minimum and a maximum taken from here cannot cross.
  for (const IntKey& k : {IntKey{"cf_up_info_ally", "cf_IsUpInfoAlly", INT_MIN, INT_MAX},
                          IntKey{"cf_sensitivity_Android", "cf_sensitivity", 30, 80},
                          IntKey{"cf_min_velocity_hoz_Android", "cf_minVelocityHoz", 5, 12},
                          IntKey{"cf_max_velocity_hoz_Android", "cf_maxVelocityHoz", 12, 20},
                          IntKey{"cf_move_hoz_Android", "IsMoveFollowATouch", INT_MIN, INT_MAX}})
    apply(k);
  // Handled apart from the tables because it is stored as a float: the remote value is in
  // hundredths, so "150" becomes 1.5 and "10" is raised to 25 and becomes 0.25.
  if (!GetValue("cf_max_dx_move1_Android").empty()) {
    int v;
    if (IntValue("cf_max_dx_move1_Android", v))
      PlayerPrefs::SetFloat("maxMoveWhen1", static_cast<float>(std::clamp(v, 25, 200)) / 100.f);
  }
}

}  // namespace ml

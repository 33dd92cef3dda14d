// The remote configuration document, delivered as a successful fetch brings it and handled as
// the next frame does: what cannot be read changes nothing, what is read lands inside its
// ranges, and the same document handled twice leaves the store as once.
#include <cmath>

#include "fuzz/FuzzSupport.h"
#include "platform/dispatcher.h"
#include "services/AdsHelper.h"
#include "services/FIRhelper.h"

namespace ml::fuzz {

namespace {

constexpr const char* kTarget = "remote";

// The whole store as text: every key with its text, integer and float readings.
std::string Snapshot(const MemoryStore& store) {
  std::string s;
  for (const std::string& k : store.Keys())
    s += k + "=" + store.GetString(k, "") + "|" + std::to_string(store.GetInt(k, 0)) + "|" +
         std::to_string(store.GetFloat(k, 0)) + "\n";
  return s;
}

struct Range {
  const char* key;
  int lo, hi;
};

// Stored values the handling clamps; an out-of-range one would reach the game's tuning.
constexpr Range kClamped[] = {
    {"PerGetKeyAndGift", 0, 100},     {"PerGetOnlyKeyOrGift", 0, 100},
    {"isShowBtnCloseRatePn", 0, 1},   {"levelShowRating1", 0, 1000000},
    {"levelShowRating2", 0, 1000000}, {"cf_sensitivity", 30, 80},
    {"cf_minVelocityHoz", 5, 12},     {"cf_maxVelocityHoz", 12, 20},
};

std::string CheckRegion(const std::string& code, const ObjectAdsCf& c) {
  constexpr int kDayMs = 86400 * 1000;
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!in(c.typeBanner, 0, 100) || !in(c.fullTotalOfday, 0, 100000) ||
      !in(c.fullLevelStart, 0, 1000000) || !in(c.fullDefaultNumover, 0, 1000) ||
      !in(c.fullDeltatime, 0, kDayMs) || !in(c.giftTotalOfday, 0, 100000) ||
      !in(c.giftDeltatime, 0, kDayMs) || !in(c.showSplashAt, 0, 1000) ||
      !in(c.countWaitSplash, 0, 600))
    return "ad settings of '" + code + "' out of range";
  return "";
}

// The service objects, made once per process on a store of their own and never destroyed
// (they outlive every input and the order of static destruction).
struct ServiceWorld {
  std::unique_ptr<Scene> scene;
  FIRhelper* fir = nullptr;
  static ServiceWorld& Get() {
    static ServiceWorld* world = [] {
      auto* w = new ServiceWorld;
      MemoryStore throwaway;
      KeyValueStore* previous = PlayerPrefs::Use(&throwaway);
      w->scene = std::make_unique<Scene>();
      GameObject& o = w->scene->CreateObject("Services");
      o.AddComponent<MainThreadDispatcher>();
      w->fir = &o.AddComponent<FIRhelper>();
      PlayerPrefs::Use(previous);
      return w;
    }();
    return *world;
  }
};

}  // namespace

int FuzzRemote(const uint8_t* data, size_t size) {
  QuietLog();
  const std::string_view document = AsText(data, size);
  FreshStore fresh;
  ServiceWorld& w = ServiceWorld::Get();
  MainThreadDispatcher::Clear();
  AdsHelper& ads = AdsHelper::Instance();
  ads.InitConfig();
  const std::string before = Snapshot(fresh.store());

  std::string error;
  if (!w.fir->DeliverDocument(document, &error)) {
    ML_FUZZ_CHECK(!error.empty(), "a rejected document gave no reason");
    MainThreadDispatcher::RunPending();
    ML_FUZZ_CHECK(Snapshot(fresh.store()) == before,
                  "a rejected document (" + error + ") changed the store");
    return 0;
  }
  const int applied = w.fir->configsApplied;
  // The level texts are stored over several frames: one drain a frame.
  MainThreadDispatcher::RunPending();
  for (int frame = 0; frame < 100000 && w.fir->storingLevels(); ++frame)
    MainThreadDispatcher::RunPending();
  ML_FUZZ_CHECK(w.fir->configsApplied == applied + 1, "the document was not handled once");

  for (const Range& r : kClamped) {
    if (!fresh.store().HasKey(r.key)) continue;
    const int v = fresh.store().GetInt(r.key, 0);
    ML_FUZZ_CHECK(v >= r.lo && v <= r.hi,
                  std::string(r.key) + " stored as " + std::to_string(v) + " out of range");
  }
  if (fresh.store().HasKey("maxMoveWhen1")) {
    const float v = fresh.store().GetFloat("maxMoveWhen1", 0);
    ML_FUZZ_CHECK(std::isfinite(v) && v >= 0.25f && v <= 2.f,
                  "maxMoveWhen1 stored as " + std::to_string(v));
  }
  bool hasDefault = false;
  for (const auto& [code, c] : ads.adsConfigAllRegion) {
    hasDefault = hasDefault || code == "default";
    const std::string fault = CheckRegion(code, c);
    ML_FUZZ_CHECK(fault.empty(), fault);
  }
  ML_FUZZ_CHECK(hasDefault, "the ad settings lost their default entry");
  ML_FUZZ_CHECK(CheckRegion(ads.currConfig.countrycode, ads.currConfig).empty(),
                "the ad settings in force are out of range");

  // The game fetches at every launch: the same document again changes nothing more.
  const std::string once = Snapshot(fresh.store());
  ML_FUZZ_CHECK(w.fir->DeliverDocument(document, &error), "an accepted document was refused");
  MainThreadDispatcher::RunPending();
  for (int frame = 0; frame < 100000 && w.fir->storingLevels(); ++frame)
    MainThreadDispatcher::RunPending();
  ML_FUZZ_CHECK(Snapshot(fresh.store()) == once, "handled twice the document changed the store");
  return 0;
}

}  // namespace ml::fuzz

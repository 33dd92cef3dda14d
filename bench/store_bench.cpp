// The key-value store on the frame loop: the game writes dozens of values a second and reads
// more, so a write must cost far less than a frame and reads must never touch the disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "level/LevelController.h"
#include "level/LevelLimits.h"
#include "platform/log.h"
#include "platform/store.h"

namespace {

// A store file in a fresh temp folder, removed with it.
class TempStoreFile {
 public:
  TempStoreFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ml_bench_XXXXXX").string();
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~TempStoreFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path path() const { return dir_ / "prefs.sqlite"; }

 private:
  std::filesystem::path dir_;
};

// About as many keys as a player's store holds after a while.
void Fill(ml::KeyValueStore& store) {
  for (int i = 0; i < 150; ++i) store.SetInt("analy_pr_counter" + std::to_string(i), i);
  store.SetString("mem_map_genlv", "2005,0,1000,2012,2003,0,1001,2007,0,2011,3002");
}

void BM_SqliteStoreSetIntChanged(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  if (!store.persistent()) state.SkipWithError("store file could not be opened");
  Fill(store);
  int value = 0;
  for (auto _ : state) store.SetInt("Current_Coin_Player", ++value);
}
BENCHMARK(BM_SqliteStoreSetIntChanged);

// Writes 1,000 values a benchmark iteration, each write timed, with `gap` from the start of one
// write to the next (none: as fast as they go); reports the worst single write.
void WorstWrites(benchmark::State& state, std::chrono::microseconds gap) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  if (!store.persistent()) state.SkipWithError("store file could not be opened");
  Fill(store);
  using Clock = std::chrono::steady_clock;
  int value = 0;
  double worstUs = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const auto start = Clock::now();
      store.SetInt("Current_Coin_Player", ++value);
      worstUs = std::max(worstUs,
                         std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (gap.count() > 0) std::this_thread::sleep_until(start + gap);
    }
  }
  state.counters["worst_write_us"] = worstUs;
}

// The worst single write over bursts long enough to trigger background checkpoints: the
// figure a frame budget cares about.
void BM_SqliteStoreSetIntWorstOfBurst(benchmark::State& state) {
  WorstWrites(state, std::chrono::microseconds(0));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_SqliteStoreSetIntWorstOfBurst)->Unit(benchmark::kMillisecond);

// The worst single write when writes come at a steady 500 a second, ten times what the game
// does while counting rewards: the checkpoint thread keeps up, so no write waits for a sync.
void BM_SqliteStoreSetIntWorstAt500PerSecond(benchmark::State& state) {
  WorstWrites(state, std::chrono::milliseconds(2));
}
BENCHMARK(BM_SqliteStoreSetIntWorstAt500PerSecond)->Unit(benchmark::kMillisecond)->Iterations(3);

// The journal after a long run of writes: it must stay a few hundred KB, not grow with every
// write, or a relaunch replays all of it and a phone's disk fills up.
void BM_SqliteStoreJournalAfter100kWrites(benchmark::State& state) {
  std::uintmax_t largest = 0, last = 0;
  for (auto _ : state) {
    TempStoreFile file;
    ml::SqliteStore store(file.path());
    if (!store.persistent()) state.SkipWithError("store file could not be opened");
    Fill(store);
    const std::filesystem::path wal = file.path().string() + "-wal";
    for (int i = 1; i <= 100000; ++i) {
      store.SetInt("Current_Coin_Player", i);
      if (i % 1000 == 0) {
        std::error_code ec;
        last = std::filesystem::file_size(wal, ec);
        largest = std::max(largest, ec ? 0 : last);
      }
    }
  }
  state.counters["journal_kb_end"] = static_cast<double>(last) / 1024;
  state.counters["journal_kb_max"] = static_cast<double>(largest) / 1024;
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SqliteStoreJournalAfter100kWrites)->Unit(benchmark::kMillisecond)->Iterations(1);

// Four remote army texts of about 250 KB, some 15,000 levels: what a remote document near its
// 1 MiB bound can carry. `round` changes every value, so every entry is written.
std::vector<std::string> RemoteArmyTexts(int round, int& levels) {
  std::vector<std::string> texts;
  int level = 1;
  for (int t = 0; t < 4; ++t) {
    std::string text = "{";
    while (text.size() < ml::kMaxRemoteLevelsText - 200) {
      if (text.size() > 1) text += ',';
      text += "\"level_" + std::to_string(level++) +
              "\":{\"enemys\":{\"count\":6,\"blood\":" + std::to_string(11 + round) +
              ",\"power\":11,\"armor\":1}}";
    }
    texts.push_back(text + "}");
  }
  levels = level - 1;
  return texts;
}

// The whole document applied in one go (one commit a text): what one frame would cost if the
// remote configuration did not spread it.
void BM_SqliteStoreApplyRemoteArmiesNear1MiB(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  if (!store.persistent()) state.SkipWithError("store file could not be opened");
  Fill(store);
  ml::KeyValueStore* previous = ml::PlayerPrefs::Use(&store);
  ml::LogCapture quiet;
  int round = 0, levels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> texts = RemoteArmyTexts(round++, levels);
    state.ResumeTiming();
    for (const std::string& t : texts) ml::LevelController::parInfoArmy(t);
  }
  ml::PlayerPrefs::Use(previous);
  state.counters["levels"] = levels;
}
BENCHMARK(BM_SqliteStoreApplyRemoteArmiesNear1MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two kinds of frame the remote configuration spreads a level document over: one decodes
// a text of 250 KB, one stores 1,000 of its entries in one commit.
void BM_RemoteArmyTextDecode(benchmark::State& state) {
  int levels = 0;
  const std::vector<std::string> texts = RemoteArmyTexts(0, levels);
  for (auto _ : state) benchmark::DoNotOptimize(ml::LevelController::RemoteArmyEntries(texts[0]));
}
BENCHMARK(BM_RemoteArmyTextDecode)->Unit(benchmark::kMillisecond);

void BM_SqliteStoreStore1000RemoteEntries(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  if (!store.persistent()) state.SkipWithError("store file could not be opened");
  Fill(store);
  int levels = 0, round = 0;
  std::vector<ml::LevelController::RemoteEntry> entries =
      ml::LevelController::RemoteArmyEntries(RemoteArmyTexts(0, levels)[0]);
  entries.resize(1000);
  for (auto _ : state) {
    const char flip = (++round % 2) ? 'a' : 'b';
    ml::StoreBatch batch(store);
    for (auto& [key, text] : entries) {
      text.back() = flip;
      store.SetString(key, text);
    }
  }
}
BENCHMARK(BM_SqliteStoreStore1000RemoteEntries)->Unit(benchmark::kMillisecond);

void BM_SqliteStoreSetIntUnchanged(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  Fill(store);
  for (auto _ : state) store.SetInt("Current_Coin_Player", 42);
}
BENCHMARK(BM_SqliteStoreSetIntUnchanged);

void BM_SqliteStoreSetStringChanged(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  Fill(store);
  std::string army = R"([{"typeEnemy":0,"blood":150,"power":12,"armor":8,"originBlood":150}])";
  char flip = 'a';
  for (auto _ : state) {
    army.back() = (flip = flip == 'a' ? 'b' : 'a');
    store.SetString("mem_data_enemylv", army);
  }
}
BENCHMARK(BM_SqliteStoreSetStringChanged);

void BM_SqliteStoreGetInt(benchmark::State& state) {
  TempStoreFile file;
  ml::SqliteStore store(file.path());
  Fill(store);
  store.SetInt("play_level", 12);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("play_level", 1));
}
BENCHMARK(BM_SqliteStoreGetInt);

void BM_SqliteStoreOpen(benchmark::State& state) {
  TempStoreFile file;
  {
    ml::SqliteStore seed(file.path());
    Fill(seed);
  }
  for (auto _ : state) {
    ml::SqliteStore store(file.path());
    benchmark::DoNotOptimize(store.GetInt("analy_pr_counter7", 0));
  }
}
BENCHMARK(BM_SqliteStoreOpen)->Unit(benchmark::kMicrosecond);

void BM_MemoryStoreSetInt(benchmark::State& state) {
  ml::MemoryStore store;
  Fill(store);
  int value = 0;
  for (auto _ : state) store.SetInt("Current_Coin_Player", ++value);
}
BENCHMARK(BM_MemoryStoreSetInt);

void BM_MemoryStoreGetInt(benchmark::State& state) {
  ml::MemoryStore store;
  Fill(store);
  store.SetInt("play_level", 12);
  for (auto _ : state) benchmark::DoNotOptimize(store.GetInt("play_level", 1));
}
BENCHMARK(BM_MemoryStoreGetInt);

}  // namespace

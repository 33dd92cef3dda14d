#pragma once
// The most a track or army text from outside (the store, the remote configuration, a level
// file) may ask for: a little more than any level can play. Longer texts are refused with a
// log line and the level is built as if they were absent.
#include <cstddef>

namespace ml {

/// Modules of one track. A generated track holds at most 23 (7 drawn, 6 fillers, 10 extra).
inline constexpr int kMaxTrackModules = 64;
/// Characters of a track text: room for kMaxTrackModules codes with signs, spaces and commas.
inline constexpr size_t kMaxTrackText = 1024;
/// Fighters of one army, soldiers and boss. The generator makes at most 41 soldiers or a boss.
inline constexpr int kMaxArmyFighters = 100;
/// Characters of an army text: kMaxArmyFighters saved records take about 11 KB.
inline constexpr size_t kMaxArmyText = 16 * 1024;
/// Characters of one remote value holding the tracks or armies of many levels.
inline constexpr size_t kMaxRemoteLevelsText = 256 * 1024;

}  // namespace ml

#pragma once
// Fuzz entry points: one per kind of text that reaches the game from outside. Each feeds the
// bytes in the way the game receives them and reports every invariant that breaks.
//   FuzzJson       the JSON reader and writer: decode, encode, decode again; float mode;
//                  the 7-digit number printer
//   FuzzTrack      remote track JSON (parLevelMaps) and track texts, saved and remote, through
//                  TryLevel of a LevelController with the game's level content
//   FuzzArmy       remote army JSON (parInfoArmy), level army texts and saved army texts,
//                  through LoadArmyIfHasGen and back through the saved text
//   FuzzItemOwned  the stored "ItemOwned" costume list, read and appended to
//   FuzzLevelPack  one file of the level content pack (first byte picks which), loaded,
//                  checked, built into a scene and played
//   FuzzLang       a language file, looked up key by key
//   FuzzRemote     the remote configuration document, delivered and handled twice
// Each returns 0 (libFuzzer's convention). A broken invariant goes to the fault handler: by
// default it prints the fault and aborts, so libFuzzer keeps the input; test_fuzz records it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ml::fuzz {

int FuzzJson(const uint8_t* data, size_t size);
int FuzzTrack(const uint8_t* data, size_t size);
int FuzzArmy(const uint8_t* data, size_t size);
int FuzzItemOwned(const uint8_t* data, size_t size);
int FuzzLevelPack(const uint8_t* data, size_t size);
int FuzzLang(const uint8_t* data, size_t size);
int FuzzRemote(const uint8_t* data, size_t size);

using FaultHandler = std::function<void(std::string_view target, std::string_view fault)>;
/// Replaces the fault handler (empty: print and abort); returns the one it replaces.
/// Set it before the first input, from the thread that runs the targets.
FaultHandler SetFaultHandler(FaultHandler handler);
/// Hands one broken invariant of `target` to the handler.
void ReportFault(std::string_view target, std::string_view fault);

}  // namespace ml::fuzz

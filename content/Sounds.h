#pragma once
// The game's sound bank: how every clip the game plays sounds, synthesized from a recipe.
// A new sound is a recipe in Sounds.cpp (and its name in the AudioManager's lists).
#include <string_view>
#include <vector>

namespace ml::content {

/// Registers every clip of the bank with Audio. Names registered already are left alone, so a
/// rebuilt scene costs nothing.
void RegisterSounds();
/// Every name of the bank, in a fixed order.
std::vector<std::string_view> SoundNames();
/// The samples of `name` at `sampleRate`, as a backend gets them; empty when the bank has no
/// such clip.
std::vector<float> SynthesizeSound(std::string_view name, int sampleRate);

}  // namespace ml::content

#pragma once
// `marchlight --render-sounds DIR`: every clip of the sound bank as a WAV file of its own name,
// and DIR/mix.wav, a seeded level from the start tap to the reward screen as the real mixer
// sounds it. Prints one line a file: its name, length, peak and integrated loudness.
#include <iosfwd>
#include <string>

#include "app/GameApp.h"

namespace ml {

/// Writes the files into `dir` (made when missing); progress and the table go to `out`, faults
/// to `err`. Returns the exit status: 0 when every file was written.
int RenderSounds(const std::string& dir, GameOptions options, std::ostream& out, std::ostream& err);

}  // namespace ml

#pragma once
// Sound in the browser: Web Audio.
//   InstallWebAudio   makes the AudioContext and hands Audio a backend playing through it
// Each clip of the sound bank is synthesized (44.1 kHz mono) the first time it plays and kept as
// an AudioBuffer; one-shots are buffer sources through their own gain, the music channel one
// looping source. Browsers start sound only after a gesture: the context is resumed on the
// first touch, click or key, and until then nothing is queued (a burst of stale effects would
// follow). A clip started again within 30 ms of itself sounds once, as on the desktop. A hidden
// tab suspends the context.
namespace ml::web {

void InstallWebAudio();

}  // namespace ml::web

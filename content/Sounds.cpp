/*
 * Synthesizes the game's music, jingles and effects from code. Each recipe gives a clip a name, a
 * length in seconds and a function that adds tones and noise to a Track; the shared building
 * blocks at the top make shots, explosions, arpeggios, claps and bells. Make creates the track,
 * runs the function and returns the finished samples. RegisterSounds offers the clips to the audio
 * system, which has them made at its own sample rate, and SynthesizeSound makes one directly by
 * name. The recipes time their notes to end within the stated length, so changing a timing means
 * checking it against the table.
 */
#include "content/Sounds.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "platform/audio.h"
#include "platform/synth.h"

namespace ml::content {

namespace {

using synth::Hiss;
using synth::Hz;
using synth::Tone;
using synth::Track;
using synth::Wave;

constexpr double kPi = 3.14159265358979323846;

using Beat = std::pair<double, double>;  // start in seconds, MIDI note

// ---- building blocks -------------------------------------------------------------------------

/// A gunshot: a noise burst with a fast decay over a low thump.
void Shot(Track& t, double at, double amp, double tau, double c0, double c1, double thump) {
  // The noise lasts six times tau, so a slower decay also makes a longer shot: 0.03 gives 0.18 s,
  // within PistolSound1's 0.22 s. The thump keeps its own length of 0.12 s.
  t.Add(
      Hiss{.at = at, .dur = tau * 6, .amp = amp, .attack = 0.0005, .tau = tau, .c0 = c0, .c1 = c1});
  t.Add(Tone{.at = at,
             .dur = 0.12,
             .f0 = thump,
             .f1 = 45,
             .wave = Wave::Sine,
             .amp = amp * 0.8,
             .attack = 0.001,
             .tau = 0.035});
}

/// An explosion: low rumbling noise and a falling sub tone.
void Boom(Track& t, double at, double dur, double amp, double c0, double c1, double sub) {
  t.Add(Hiss{.at = at,
             .dur = dur,
             .amp = amp,
             .attack = 0.003,
             .tau = dur * 0.3,
             .c0 = c0,
             .c1 = c1,
             .poles = 2});
  // The sub tone stops at 70% of the length and falls to 30, leaving the end of the explosion to
  // the noise alone.
  t.Add(Tone{.at = at,
             .dur = dur * 0.7,
             .f0 = sub,
             .f1 = 30,
             .wave = Wave::Sine,
             .amp = amp * 0.9,
             .attack = 0.002,
             .tau = dur * 0.25});
}

/// Air rushing past: noise that swells and fades while its cutoff sweeps.
void Whoosh(Track& t, double at, double dur, double amp, double c0, double c1) {
  // The swell and the fade scale with the length, so the shape stays the same for any duration:
  // 0.8 s takes 0.28 s to reach full strength.
  t.Add(Hiss{.at = at,
             .dur = dur,
             .amp = amp,
             .attack = dur * 0.35,
             .tau = dur * 0.3,
             .c0 = c0,
             .c1 = c1,
             .poles = 2});
}

/// Notes one after another, `step` seconds apart; the last one rings for `last` seconds.
void Arp(Track& t, double at, double step, std::initializer_list<double> notes, Wave w, double amp,
         double last) {
  size_t i = 0;
  for (double n : notes) {
    // The counter is raised before the comparison, so this is true on the last note alone. KeyUp's
    // three notes start at 0, 0.07 and 0.14; the first two last 0.0665 s and the third 0.25 s,
    // ending at 0.39 in a clip of 0.4. An empty list adds nothing.
    const bool end = ++i == notes.size();
    t.Add(Tone{.at = at,
               .dur = end ? last : step * 0.95,
               .f0 = Hz(n),
               .wave = w,
               .amp = amp,
               .tau = end ? last * 0.45 : step * 1.2});
    at += step;
  }
}

/// One hand clap of an applause.
void Clap(Track& t, double at, double amp) {
  t.Add(Hiss{
      .at = at, .dur = 0.035, .amp = amp, .attack = 0.001, .tau = 0.008, .c0 = 3200, .c1 = 1600});
}

// Scatters claps at random moments, so perSecond is an average and not a rhythm. With swell the
// loudness follows half a sine, from nothing at the start to full in the middle and back; without
// it the level stays even, as a looping clip needs. The span must be longer than 0.04 s.
void Applause(Track& t, double from, double to, double perSecond, double amp, bool swell) {
  // Cut to a whole number: 3.95 s at 50 a second gives 197 claps.
  const int n = static_cast<int>((to - from) * perSecond);
  for (int i = 0; i < n; ++i) {
    // A clap lasts 0.035 s, so the latest start is held 0.04 s before the end and the last clap is
    // not cut off.
    const double at = t.Rand(from, to - 0.04);
    const double shape = swell ? std::sin(kPi * (at - from) / (to - from)) : 1.0;
    Clap(t, at, amp * shape * t.Rand(0.4, 1.0));
  }
}

// A bell from two sine tones. The upper one is quieter, lasts 60% as long and decays twice as
// fast, so the strike is bright and the ring that follows is nearly pure.
void Chime(Track& t, double at, double note, double dur, double amp) {
  t.Add(
      Tone{.at = at, .dur = dur, .f0 = Hz(note), .wave = Wave::Sine, .amp = amp, .tau = dur * 0.3});
  t.Add(Tone{.at = at,
             .dur = dur * 0.6,
             .f0 = Hz(note) * 2.76,  // a bell's inharmonic partial
             .wave = Wave::Sine,
             .amp = amp * 0.35,
             .tau = dur * 0.15});
}

// ---- music -----------------------------------------------------------------------------------

/// Four bars at 150 beats a minute, Am F C G; every note ends inside the clip, so it loops clean.
void Running(Track& t) {
  const double beat = 0.4, eighth = beat / 2;
  // One bass note per bar of eight eighths, as MIDI numbers: A, F, C and G.
  const double roots[4] = {45, 41, 48, 43};
  // One entry per eighth, and 0 is a rest. The 32 entries must match the loop below: 32 times 0.2
  // s is the 6.4 s given in the recipe table.
  const double lead[32] = {69, 0, 72, 69, 76, 0, 74, 72, 69, 0, 72, 69, 77, 76, 74, 72,
                           67, 0, 72, 67, 76, 0, 79, 76, 74, 0, 71, 67, 74, 72, 71, 0};
  for (int e = 0; e < 32; ++e) {
    const double at = e * eighth;
    // The bass plays the root on even eighths and the octave above on odd ones: bar one alternates
    // 45 and 57.
    const double root = roots[e / 8] + (e % 2 ? 12 : 0);
    // Shorter than the 0.2 s step. The last eighth starts at 6.2 s and ends at 6.38 s, just inside
    // the clip, so nothing is cut at the loop point.
    t.Add(Tone{
        .at = at, .dur = 0.18, .f0 = Hz(root), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.12});
    if (lead[e] > 0)
      t.Add(Tone{.at = at,
                 .dur = 0.17,
                 .f0 = Hz(lead[e]),
                 .wave = Wave::Square,
                 .amp = 0.16,
                 .tau = 0.15});
    if (e % 2 == 0)  // kick on the beat
      t.Add(Tone{.at = at,
                 .dur = 0.15,
                 .f0 = 120,
                 .f1 = 45,
                 .wave = Wave::Sine,
                 .amp = 0.6,
                 .attack = 0.001,
                 .tau = 0.06});
    else  // hi-hat off the beat
      t.Add(Hiss{.at = at, .dur = 0.05, .amp = 0.25, .tau = 0.015, .c0 = 7000, .highpass = true});
  }
}

/// Toms and brass stabs in D minor, ending on a held A major chord.
void BeforeTheFight(Track& t) {
  const double beat = 0.4;
  // Eight drum hits 0.4 s apart fill the 3.2 s of the clip.
  for (int b = 0; b < 8; ++b) {
    t.Add(Tone{.at = b * beat,
               .dur = 0.25,
               .f0 = 110,
               .f1 = 60,
               .wave = Wave::Sine,
               .amp = 0.6,
               .attack = 0.001,
               .tau = 0.1});
    t.Add(Hiss{.at = b * beat, .dur = 0.1, .amp = 0.2, .tau = 0.03, .c0 = 1500, .c1 = 400});
  }
  auto chord = [&](double at, double dur, std::initializer_list<double> notes) {
    for (double n : notes)
      t.Add(Tone{.at = at,
                 .dur = dur,
                 .f0 = Hz(n),
                 .wave = Wave::Saw,
                 .amp = 0.14,
                 .attack = 0.02,
                 .tau = dur * 0.7,
                 .vibrato = 0.004});
  };
  // The first four stabs come every 0.6 s, one and a half beats, so every second one falls between
  // the drum hits: D minor twice, then B flat and C major.
  chord(0.0, 0.25, {50, 53, 57});
  chord(0.6, 0.25, {50, 53, 57});
  chord(1.2, 0.3, {46, 50, 53});
  chord(1.8, 0.3, {48, 52, 55});
  // Starts on the seventh drum hit and lasts 0.8 s, ending exactly with the clip at 3.2 s.
  chord(2.4, 0.8, {57, 61, 64});
}

// Three quick pickup notes lead to a rising line, C, E, G, over one long bass note. The applause
// swells from 0.3 s to 3.95 s and so is loudest at about 2.1 s, just as the last melody note ends.
void FinishWinApplause(Track& t) {
  for (double at : {0.0, 0.12, 0.24})
    t.Add(Tone{.at = at, .dur = 0.1, .f0 = Hz(67), .amp = 0.2, .tau = 0.08});
  t.Add(Tone{.at = 0.36, .dur = 0.5, .f0 = Hz(72), .amp = 0.2, .tau = 0.3});
  t.Add(Tone{.at = 0.9, .dur = 0.3, .f0 = Hz(76), .amp = 0.2, .tau = 0.2});
  t.Add(Tone{.at = 1.2, .dur = 0.9, .f0 = Hz(79), .amp = 0.22, .tau = 0.6, .vibrato = 0.005});
  t.Add(Tone{.at = 0.36, .dur = 1.7, .f0 = Hz(48), .wave = Wave::Triangle, .amp = 0.4, .tau = 0.9});
  Applause(t, 0.3, 3.95, 60, 0.5, true);
}

/// Steady applause with three rockets whistling up and bursting; loops.
void FireworksApplause(Track& t) {
  Applause(t, 0.0, 3.95, 50, 0.35, false);
  for (double at : {0.2, 1.5, 2.7}) {
    // A random top pitch gives each of the three rockets a slightly different whistle.
    const double top = t.Rand(2000, 2800);
    t.Add(Tone{.at = at,
               .dur = 0.5,
               .f0 = 800,
               .f1 = top,
               .wave = Wave::Sine,
               .amp = 0.08,
               .attack = 0.05});
    // The burst begins exactly when the 0.5 s whistle ends. The last rocket starts at 2.7 s, so
    // its burst ends at 3.6 s and its extra claps before 3.9 s, inside the 4 s loop.
    Boom(t, at + 0.5, 0.4, 0.6, 3000, 500, 90);
    for (int i = 0; i < 8; ++i) Clap(t, at + 0.55 + t.Rand(0.0, 0.6), 0.3);
  }
}

// Climbs 25 semitone steps from note 60 to 84, two octaves in 1.25 s. The sine sweep under it also
// covers two octaves, 300 to 1200, in the same time, and the closing chime repeats the top note.
// Changing the number of steps means moving the sweep's end and the chime too.
void FillProgress(Track& t) {
  for (int i = 0; i < 25; ++i)
    t.Add(Tone{.at = i * 0.05, .dur = 0.06, .f0 = Hz(60 + i), .amp = 0.18, .tau = 0.05});
  t.Add(Tone{
      .at = 0, .dur = 1.25, .f0 = 300, .f1 = 1200, .wave = Wave::Sine, .amp = 0.1, .attack = 0.05});
  Chime(t, 1.25, 84, 0.25, 0.4);
}

// ---- jingles ---------------------------------------------------------------------------------

void Winning(Track& t) {
  // The last note is cut to 0.09 s, so the run ends at 0.29 s, just before the held notes enter at
  // 0.3 s.
  Arp(t, 0, 0.1, {72, 76, 79}, Wave::Square, 0.22, 0.09);
  t.Add(Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(84), .amp = 0.22, .tau = 0.35});
  t.Add(
      Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(88), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.35});
  // The bass notes at 0 and 0.2 s are short, and the one that enters with the held notes rings for
  // 0.8 s, to 1.1 s of the clip's 1.2.
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 48.0}, {0.2, 55.0}, {0.3, 60.0}})
    t.Add(Tone{.at = at,
               .dur = at < 0.3 ? 0.18 : 0.8,
               .f0 = Hz(n),
               .wave = Wave::Triangle,
               .amp = 0.4,
               .tau = 0.3});
}

// Six quick notes end at 0.53 s, then two held notes and a shimmer of high noise enter together at
// 0.55 s. The held notes end at 1.55 s, within the 1.6 s clip.
void WinningBonus(Track& t) {
  Arp(t, 0, 0.09, {67, 72, 76, 79, 76, 79}, Wave::Square, 0.2, 0.08);
  t.Add(Tone{.at = 0.55, .dur = 1.0, .f0 = Hz(84), .amp = 0.22, .tau = 0.5, .vibrato = 0.004});
  t.Add(Tone{.at = 0.55, .dur = 1.0, .f0 = Hz(88), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.5});
  t.Add(Hiss{.at = 0.55,
             .dur = 0.6,
             .amp = 0.12,
             .attack = 0.02,
             .tau = 0.2,
             .c0 = 9000,
             .highpass = true});
}

// Steps down by semitones, 67, 66, 65, with a bass two octaves below each, and settles on 64 over
// 40. The heavier vibrato on the last note makes it waver.
void LoseBonus(Track& t) {
  int i = 0;
  for (double n : {67.0, 66.0, 65.0}) {
    t.Add(Tone{.at = 0.25 * i, .dur = 0.22, .f0 = Hz(n), .amp = 0.2, .tau = 0.2});
    t.Add(Tone{.at = 0.25 * i,
               .dur = 0.22,
               .f0 = Hz(n - 24),
               .wave = Wave::Triangle,
               .amp = 0.4,
               .tau = 0.2});
    ++i;
  }
  t.Add(Tone{.at = 0.75, .dur = 0.55, .f0 = Hz(64), .amp = 0.2, .tau = 0.4, .vibrato = 0.02});
  t.Add(
      Tone{.at = 0.75, .dur = 0.55, .f0 = Hz(40), .wave = Wave::Triangle, .amp = 0.4, .tau = 0.4});
}

/// A sad slide down, then four "ha"s.
void LoseWithLaugh(Track& t) {
  // Each note also sags by 0.7 of a semitone while it sounds, which gives the slide its sad tone.
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 64.0}, {0.2, 63.0}, {0.4, 62.0}})
    t.Add(Tone{.at = at,
               .dur = 0.18,
               .f0 = Hz(n),
               .f1 = Hz(n - 0.7),
               .wave = Wave::Saw,
               .amp = 0.2,
               .attack = 0.02,
               .tau = 0.2});
  for (int k = 0; k < 4; ++k) {
    const double at = 0.7 + 0.2 * k;
    // Each laugh drops in pitch and starts 25 Hz lower than the one before: 620, 595, 570, 545.
    // The puff of noise added with it supplies the breath.
    t.Add(Tone{.at = at,
               .dur = 0.12,
               .f0 = 620.0 - 25 * k,
               .f1 = 480.0 - 25 * k,
               .amp = 0.2,
               .attack = 0.01,
               .tau = 0.06});
    t.Add(Hiss{.at = at, .dur = 0.1, .amp = 0.15, .attack = 0.01, .tau = 0.04, .c0 = 2500});
  }
}

// ---- effects ---------------------------------------------------------------------------------

void CoinUp(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.06, .f0 = Hz(83), .amp = 0.3});
  t.Add(Tone{.at = 0.06, .dur = 0.24, .f0 = Hz(88), .amp = 0.3, .tau = 0.08});
}

void KeyUp(Track& t) {
  Arp(t, 0, 0.07, {79, 84, 91}, Wave::Triangle, 0.5, 0.25);
  Chime(t, 0.14, 91, 0.25, 0.15);
}

void SurpriseBoxUp(Track& t) {
  Arp(t, 0, 0.06, {72, 76, 79, 84}, Wave::Square, 0.22, 0.3);
  t.Add(Hiss{.at = 0.12,
             .dur = 0.3,
             .amp = 0.1,
             .attack = 0.02,
             .tau = 0.1,
             .c0 = 8000,
             .highpass = true});
}

/// A lid creaking open, then a rising chime.
void OpenChest(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.16, .f0 = 95, .wave = Wave::Square, .amp = 0.18, .tau = 0.06});
  t.Add(Hiss{.at = 0, .dur = 0.12, .amp = 0.2, .tau = 0.04, .c0 = 2500});
  // The run starts at 0.1 s, while the creak is still sounding, so the two parts join without a
  // gap.
  Arp(t, 0.1, 0.08, {76, 80, 83, 88}, Wave::Triangle, 0.35, 0.3);
  Chime(t, 0.36, 88, 0.3, 0.15);
}

/// Coins raining on a pile: bell pings at random moments.
void CoinDrop(Track& t) {
  for (int i = 0; i < 8; ++i)
    Chime(t, i == 0 ? 0.0 : t.Rand(0.0, 0.65), 86 + t.Rand(-3, 4), 0.2, 0.3);
}

void StarCollect(Track& t) {
  t.Add(Tone{
      .at = 0, .dur = 0.3, .f0 = 880, .f1 = 1760, .wave = Wave::Sine, .amp = 0.2, .attack = 0.02});
  // Enters halfway through the 0.3 s sweep and ends at 0.65 s of the clip's 0.7.
  Arp(t, 0.15, 0.1, {88, 91, 96}, Wave::Triangle, 0.4, 0.3);
}

void Upgrade(Track& t) {
  Arp(t, 0, 0.07, {60, 64, 67, 72}, Wave::Square, 0.22, 0.38);
  // Joins the run's last note, which also starts at 0.21 s, so the two ring together for 0.38 s.
  t.Add(
      Tone{.at = 0.21, .dur = 0.38, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.15});
}

void SkinSelect(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.1, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.03});
  t.Add(Hiss{.at = 0, .dur = 0.012, .amp = 0.3, .c0 = 6000});
}

void UnlockSkin(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.15, .f0 = Hz(79), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.08});
  t.Add(
      Tone{.at = 0.12, .dur = 0.46, .f0 = Hz(86), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.18});
  Chime(t, 0.12, 98, 0.4, 0.1);
}

// Two tones rise by the same ratio, the second an octave above the first. It is quieter and
// shorter, so it brightens the start without being heard as a separate note.
void ConnectAllies(Track& t) {
  t.Add(Tone{
      .at = 0, .dur = 0.18, .f0 = 520, .f1 = 880, .wave = Wave::Sine, .amp = 0.5, .tau = 0.07});
  t.Add(Tone{.at = 0,
             .dur = 0.12,
             .f0 = 1040,
             .f1 = 1760,
             .wave = Wave::Triangle,
             .amp = 0.1,
             .tau = 0.04});
}

void ButtonTrigger(Track& t) {
  t.Add(Hiss{.at = 0, .dur = 0.015, .amp = 0.4, .c0 = 5000});
  t.Add(Tone{.at = 0, .dur = 0.2, .f0 = 220, .f1 = 170, .amp = 0.25, .attack = 0.001, .tau = 0.05});
}

void Death(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.3, .f0 = 440, .f1 = 110, .amp = 0.25, .tau = 0.12});
  t.Add(Hiss{.at = 0, .dur = 0.08, .amp = 0.3, .tau = 0.03, .c0 = 2000});
}

// Rushing air and a rising saw tone start together. The tone climbs two octaves, 110 to 440, and
// stops 0.1 s before the air does.
void Boost(Track& t) {
  Whoosh(t, 0, 0.8, 0.8, 400, 6000);
  t.Add(Tone{.at = 0,
             .dur = 0.7,
             .f0 = 110,
             .f1 = 440,
             .wave = Wave::Saw,
             .amp = 0.2,
             .attack = 0.05,
             .tau = 0.35});
}

void Jump(Track& t) {
  Whoosh(t, 0, 0.45, 0.7, 500, 3500);
  t.Add(Tone{.at = 0,
             .dur = 0.3,
             .f0 = 260,
             .f1 = 620,
             .wave = Wave::Sine,
             .amp = 0.3,
             .attack = 0.01,
             .tau = 0.12});
}

// A two-note call: the second note is five semitones above the first and follows after a gap of
// 0.03 s. The two clips made from it start on 67 and 69, so they are the same call at different
// heights.
void SoldierGo(Track& t, double first) {
  t.Add(Tone{.at = 0,
             .dur = 0.12,
             .f0 = Hz(first),
             .amp = 0.25,
             .attack = 0.01,
             .tau = 0.06,
             .vibrato = 0.01});
  t.Add(Tone{.at = 0.15,
             .dur = 0.15,
             .f0 = Hz(first + 5),
             .amp = 0.25,
             .attack = 0.01,
             .tau = 0.07,
             .vibrato = 0.01});
}

// Repeats Shot every step seconds, alternating between 0.9 and 0.75 in loudness so that the burst
// does not sound mechanical. The last shot has to fit as well: eight shots 0.08 s apart with tau
// 0.025 end at 0.56 + 0.15 = 0.71 s, within MachineGunSound's 0.75 s.
void Burst(Track& t, int shots, double step, double tau, double c0, double c1, double thump) {
  for (int i = 0; i < shots; ++i) Shot(t, i * step, i % 2 ? 0.75 : 0.9, tau, c0, c1, thump);
}

void ShotGun(Track& t) {
  t.Add(Hiss{.at = 0, .dur = 0.45, .amp = 1, .attack = 0.0005, .tau = 0.1, .c0 = 3500, .c1 = 700});
  t.Add(Tone{.at = 0,
             .dur = 0.2,
             .f0 = 90,
             .f1 = 40,
             .wave = Wave::Sine,
             .amp = 0.8,
             .attack = 0.001,
             .tau = 0.07});
}

void MissileLaunch(Track& t) {
  t.Add(Tone{.at = 0,
             .dur = 0.15,
             .f0 = 100,
             .f1 = 45,
             .wave = Wave::Sine,
             .amp = 0.6,
             .attack = 0.001,
             .tau = 0.05});
  // The noise opens upward from 800 to 4500, the reverse of the explosions, so the missile seems
  // to gather speed while the short thump marks the launch.
  t.Add(Hiss{.at = 0, .dur = 1.0, .amp = 0.7, .attack = 0.04, .tau = 0.45, .c0 = 800, .c1 = 4500});
  t.Add(Tone{.at = 0,
             .dur = 0.9,
             .f0 = 180,
             .f1 = 520,
             .wave = Wave::Saw,
             .amp = 0.12,
             .attack = 0.03,
             .tau = 0.4});
}

void ExplosionWood(Track& t) {
  Boom(t, 0, 0.8, 0.8, 1800, 300, 100);
  for (int i = 0; i < 6; ++i) {  // splinters
    // Drawn once and shared by the noise and the tone below, so each splinter is heard as a single
    // crack. The latest one ends at 0.46 s, well inside the main explosion.
    const double at = t.Rand(0.03, 0.4);
    t.Add(Hiss{.at = at, .dur = 0.05, .amp = 0.4, .tau = 0.015, .c0 = 1800});
    t.Add(Tone{.at = at,
               .dur = 0.06,
               .f0 = t.Rand(180, 300),
               .wave = Wave::Triangle,
               .amp = 0.3,
               .attack = 0.001,
               .tau = 0.03});
  }
}

// One clip: the exact name used to look it up, its length, and the function that fills the track.
// The function is a plain pointer, so the lambdas in the table must not capture anything; values
// such as a pitch are written inside them.
struct Recipe {
  std::string_view name;
  double seconds;
  void (*build)(Track&);
};

// clang-format off
const Recipe kRecipes[] = {
    {"Running", 6.4, Running},
    {"BeforeTheFight", 3.2, BeforeTheFight},
    {"FinishWinApplause", 4.0, FinishWinApplause},
    {"FireworksApplause", 4.0, FireworksApplause},
    {"FillProgress", 1.5, FillProgress},
    {"winning", 1.2, Winning},
    {"WinningBonus", 1.6, WinningBonus},
    {"LoseBonus", 1.3, LoseBonus},
    {"LoseWithLaugh", 1.6, LoseWithLaugh},
    {"CoinUP", 0.3, CoinUp},
    {"KeyUP", 0.4, KeyUp},
    {"SurpriseBoxUP", 0.5, SurpriseBoxUp},
    {"CoinDrop", 0.9, CoinDrop},
    {"Star Collect", 0.7, StarCollect},
    {"Upgrade", 0.6, Upgrade},
    {"SkinSelect", 0.12, SkinSelect},
    {"UnlockSkin", 0.6, UnlockSkin},
    {"OpenChest", 0.8, OpenChest},
    {"ConnectAllies", 0.2, ConnectAllies},
    {"ButtonTrigger", 0.25, ButtonTrigger},
    {"Death", 0.35, Death},
    {"Boost", 0.8, Boost},
    {"Jump", 0.45, Jump},
    {"SoliderGoGo1", 0.32, [](Track& t) { SoldierGo(t, 67); }},
    {"SoliderGoGo2", 0.32, [](Track& t) { SoldierGo(t, 69); }},
    {"PistolSound1", 0.22, [](Track& t) { Shot(t, 0, 0.9, 0.03, 7000, 2500, 170); }},
    {"PistolSound2", 0.22, [](Track& t) { Shot(t, 0, 0.9, 0.035, 5500, 1800, 140); }},
    {"PistolSound3", 0.3, [](Track& t) { Shot(t, 0, 1.0, 0.05, 5000, 1200, 120); }},
    {"RifleBurst", 0.45, [](Track& t) { Burst(t, 3, 0.09, 0.03, 6000, 2000, 150); }},
    {"RifleBurst1", 0.55, [](Track& t) { Burst(t, 4, 0.085, 0.028, 6500, 2200, 160); }},
    {"MachineGunSound", 0.75, [](Track& t) { Burst(t, 8, 0.08, 0.025, 5000, 1800, 130); }},
    {"ShotGunSound", 0.5, ShotGun},
    {"MissileLaunch", 1.0, MissileLaunch},
    {"Explosion", 1.0, [](Track& t) { Boom(t, 0, 1.0, 1.0, 1500, 150, 80); }},
    {"Explosion1", 1.3, [](Track& t) {
       Boom(t, 0, 1.3, 1.0, 1200, 100, 65);
       // A second, shorter and brighter blast 0.12 s after the first makes the explosion sound
       // double.
       Boom(t, 0.12, 0.6, 0.5, 2500, 300, 110);
     }},
    {"ExplosionBarrier", 1.0, [](Track& t) {
       Boom(t, 0, 0.9, 0.9, 2500, 250, 95);
       // A very short burst of high noise at the start adds a crack to the low explosion.
       t.Add(Hiss{.at = 0, .dur = 0.05, .amp = 0.6, .tau = 0.015, .c0 = 4000, .highpass = true});
     }},
    {"ExplosionWood", 0.9, ExplosionWood},
    {"RocketExplosion", 0.9, [](Track& t) {
       Boom(t, 0, 0.85, 1.0, 2000, 180, 90);
       t.Add(Hiss{.at = 0.1, .dur = 0.7, .amp = 0.15, .attack = 0.05, .tau = 0.25, .c0 = 6000,
                  .highpass = true});
     }},
};
// clang-format on

std::vector<float> Make(const Recipe& r, int sampleRate) {
  // The random seed comes from the clip's name, so renaming a clip also changes the scatter of its
  // claps, pings or splinters. Changing the number or order of Rand calls in a recipe shifts the
  // later draws too.
  Track t(r.seconds, sampleRate, synth::Seed(r.name));
  r.build(t);
  return t.Finish();
}

}  // namespace

// Lists the names in table order. The views point at string literals, so they stay valid after the
// call.
std::vector<std::string_view> SoundNames() {
  std::vector<std::string_view> names;
  for (const Recipe& r : kRecipes) names.push_back(r.name);
  return names;
}

// The name must match the table exactly, including capitals and spaces, as in "Star Collect". An
// unknown name gives an empty vector. Nothing is kept here, so each call builds the clip again.
std::vector<float> SynthesizeSound(std::string_view name, int sampleRate) {
  for (const Recipe& r : kRecipes)
    if (r.name == name) return Make(r, sampleRate);
  return {};
}

void RegisterSounds() {
  for (const Recipe& r : kRecipes) {
    // A rebuilt scene finds its bank in place; registering again would only make the backend
    // synthesize every clip anew.
    if (Audio::HasClip(r.name)) continue;
    // Nothing is synthesized at this point: the backend gets a function to call with its sample
    // rate. The reference it captures stays valid after the loop because it refers to an element
    // of the constant table, which lives as long as the program.
    Audio::RegisterClip(r.name, [&r](int sampleRate) { return Make(r, sampleRate); });
  }
}

}  // namespace ml::content

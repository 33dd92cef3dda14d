/*
 * Builds the game's music and effects from arithmetic instead of sound files. Each entry of
 * kRecipes joins a clip's name, channel, group, length and gain to a function that adds tones and
 * noise bursts to a Track, mostly through small shared helpers for shots, blasts, chords and
 * drums. Raw renders an entry, Make then brings it to its loudness, and RegisterSounds gives the
 * audio backend a callback that does both. Random draws come from the Track, so their order is
 * part of a clip's sound. After a change to a builder, GainToTarget tells which gain belongs in
 * its entry.
 */
#include "content/Sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <span>
#include <utility>

#include "game/AudioManager.h"
#include "platform/audio.h"
#include "platform/loudness.h"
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
  // The burst's length follows its decay: a tau of 0.03 lasts 0.18 s and one of 0.05 lasts 0.3 s,
  // the whole of PistolSound3's clip. A slower decay needs a longer clip in the recipe.
  t.Add(
      Hiss{.at = at, .dur = tau * 6, .amp = amp, .attack = 0.0005, .tau = tau, .c0 = c0, .c1 = c1});
  // The thump keeps its 0.12 s whatever tau is, so for a tau below 0.02 it would set the length of
  // the shot.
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
  // Decay scales with dur, so a longer blast is stretched rather than padded with silence: 1.0 s
  // decays with 0.3 s, 0.4 s with 0.12 s.
  t.Add(Hiss{.at = at,
             .dur = dur,
             .amp = amp,
             .attack = 0.003,
             .tau = dur * 0.3,
             .c0 = c0,
             .c1 = c1,
             .poles = 2});
  // The sub tone stops at 70% of the blast and leaves the tail to the noise. It glides to 30 Hz,
  // so sub has to lie above that for the pitch to fall.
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
  // The attack takes 35% of the length, which makes the swell audible as a rise: 0.28 s of Boost's
  // 0.8 s, about 0.16 s of Jump's 0.45 s.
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
  // The whole figure lasts (count - 1) * step + last. KeyUp's three notes at 0.07 s with a last of
  // 0.25 take 0.39 s, inside its 0.4 s clip.
  size_t i = 0;
  for (double n : notes) {
    // The counter is advanced before the comparison, so it equals the size exactly on the last
    // note. Earlier notes stop at 95% of the step, which leaves a small gap before the next one.
    const bool end = ++i == notes.size();
    t.Add(Tone{.at = at,
               .dur = end ? last : step * 0.95,
               .f0 = Hz(n),
               .wave = w,
               .amp = amp,
               .tau = end ? last * 0.45 : step * 1.2});
    // The parameter itself is the running start time; it is a copy, so the caller's value does not
    // move.
    at += step;
  }
}

/// One hand clap of an applause.
void Clap(Track& t, double at, double amp) {
  t.Add(Hiss{
      .at = at, .dur = 0.035, .amp = amp, .attack = 0.001, .tau = 0.008, .c0 = 3200, .c1 = 1600});
}

// Scatters claps at random moments between from and to, perSecond of them on average. With swell
// the level follows half a sine wave, silent at both ends and full in the middle; without it the
// level stays even, which suits a clip that repeats.
void Applause(Track& t, double from, double to, double perSecond, double amp, bool swell) {
  // The count is cut to a whole number: 3.95 s at 50 a second is 197.5, so 197 claps. An empty
  // range gives none, and the division by its length below is then never reached.
  const int n = static_cast<int>((to - from) * perSecond);
  for (int i = 0; i < n; ++i) {
    // The upper bound stays 0.04 s short of the end because a clap lasts 0.035 s. The range must
    // therefore be longer than 0.04 s. The moment is drawn before the level; swapping the two
    // draws would change the applause.
    const double at = t.Rand(from, to - 0.04);
    const double shape = swell ? std::sin(kPi * (at - from) / (to - from)) : 1.0;
    Clap(t, at, amp * shape * t.Rand(0.4, 1.0));
  }
}

// A bell from two sine tones. The upper one is quieter and decays twice as fast, so the strike
// sounds metallic while the ring settles on the note: 84 rings at about 1047 Hz under a short
// partial near 2888 Hz.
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

// The drum kit and the band the tunes are written for.
void Kick(Track& t, double at, double amp) {
  // The quick drop from 120 to 45 Hz is what makes a plain sine read as a struck drum.
  t.Add(Tone{.at = at,
             .dur = 0.15,
             .f0 = 120,
             .f1 = 45,
             .wave = Wave::Sine,
             .amp = amp,
             .attack = 0.001,
             .tau = 0.06});
}

// Noise gives the rattle and a short falling triangle the drum's body. The body ends at 0.08 s,
// before the noise, which runs to 0.14 s.
void Snare(Track& t, double at, double amp) {
  t.Add(Hiss{.at = at, .dur = 0.14, .amp = amp, .attack = 0.001, .tau = 0.045, .c0 = 5000});
  t.Add(Tone{.at = at,
             .dur = 0.08,
             .f0 = 210,
             .f1 = 160,
             .wave = Wave::Triangle,
             .amp = amp * 0.6,
             .attack = 0.001,
             .tau = 0.03});
}

// Noise with the lows filtered out. An open hat is the same sound with a longer decay, 0.14 s in
// place of 0.05 s.
void Hat(Track& t, double at, double amp, bool open = false) {
  t.Add(Hiss{.at = at,
             .dur = open ? 0.14 : 0.05,
             .amp = amp,
             .tau = open ? 0.05 : 0.015,
             .c0 = 7000,
             .highpass = true});
}

// The pitch falls to 55% of hz, so a tom at 130 Hz ends near 72 Hz. Callers choose the drum's size
// through hz alone.
void Tom(Track& t, double at, double hz, double amp) {
  t.Add(Tone{.at = at,
             .dur = 0.22,
             .f0 = hz,
             .f1 = hz * 0.55,
             .wave = Wave::Sine,
             .amp = amp,
             .attack = 0.001,
             .tau = 0.09});
}

// Each of the three notes gets the full amp, so the chord can peak near three times that value.
// The attack is a quarter of the length: a held chord of 1.536 s fades in over 0.384 s, while a
// 0.25 s stab is up after about 0.06 s.
void Pad(Track& t, double at, double dur, const std::array<double, 3>& notes, double amp) {
  for (double n : notes)
    t.Add(Tone{.at = at,
               .dur = dur,
               .f0 = Hz(n),
               .wave = Wave::Saw,
               .amp = amp,
               .attack = dur * 0.25,
               .tau = dur * 0.8,
               .vibrato = 0.003});
}

/// A melody of one bar in eighths: a note, 0 for a rest, -1 to hold the note before.
using Line = std::array<double, 8>;

// Plays one bar of a Line. Each note is stretched over the -1 entries after it, so {72, -1, -1,
// 69, 72, -1, 74, -1} gives notes of 3, 1, 2 and 2 eighths.
void Melody(Track& t, double at, double eighth, const Line& line, Wave w, double amp,
            double vibrato = 0, int octave = 0) {
  for (size_t i = 0; i < line.size(); ++i) {
    // Skips rests as well as holds, since a hold was already counted by the note before it. A -1
    // in the first slot is silent: a note cannot be held over from the previous bar.
    if (line[i] <= 0) continue;
    size_t len = 1;
    while (i + len < line.size() && line[i + len] < 0) ++len;
    // The missing 8% separates repeated notes and ends the bar's last note before the bar line.
    // Three eighths of 0.2 s sound for 0.552 s.
    const double dur = eighth * static_cast<double>(len) * 0.92;
    t.Add(Tone{.at = at + eighth * static_cast<double>(i),
               .dur = dur,
               .f0 = Hz(line[i] + 12 * octave),
               .wave = w,
               .amp = amp,
               .tau = dur * 0.9,
               .vibrato = vibrato});
  }
}

/// `steps` degrees along A minor from `note` (C major for the menu's tune: the same notes).
double Diatonic(double note, int steps) {
  // Semitones above A for the seven degrees. Going down two degrees turns 72 into 69 and 69 into
  // 65: a minor third in one case, a major third in the other, so the second voice stays in key
  // where a fixed interval would not.
  static constexpr int kScale[7] = {0, 2, 3, 5, 7, 8, 10};  // from A
  const int n = static_cast<int>(note) - 57;
  // The subtraction of 11 makes the division round down for notes below 57, where plain integer
  // division would round towards zero. It keeps within in 0 to 11. A note outside the scale counts
  // as the degree below it: 80 has within 11 and is taken as degree 6.
  int octave = (n >= 0 ? n : n - 11) / 12, within = n - 12 * octave, degree = 0;
  while (degree < 6 && kScale[degree + 1] <= within) ++degree;
  degree += steps;
  // Carries the step across octaves, again rounding down. From 69, degree 0 less 2 gives -2: the
  // octave drops from 1 to 0, the degree wraps to 5, and the result is 57 + 0 + 8 = 65.
  octave += (degree >= 0 ? degree : degree - 6) / 7;
  degree = ((degree % 7) + 7) % 7;
  return 57 + 12 * octave + kScale[degree];
}

using Triad = std::array<double, 3>;
// One bar of harmony. The bass plays the root and Pad the triad, so the two can be voiced apart.
struct Chord {
  double root;  // the bass note
  Triad triad;
};
// Bass roots as MIDI notes. E minor and E major share the root 40; their triads differ in one
// note, 55 against 56.
constexpr double kAm = 45, kF = 41, kC = 48, kG = 43, kEm = 40, kE = 40, kDm = 38, kBb = 46;
// The triads are inverted so that their notes lie within 55 to 65, above the bass. Neighbouring
// chords then move little: A minor to F changes just 64 to 65.
constexpr Triad kAmT{57, 60, 64}, kFT{57, 60, 65}, kCT{55, 60, 64}, kGT{55, 59, 62},
    kEmT{55, 59, 64}, kET{56, 59, 64}, kDmT{57, 62, 65}, kBbT{58, 62, 65};

/// A drum fill over the last `beats` beats of the bar that starts at `bar`.
void Fill(Track& t, double bar, double beat, int beats, double amp) {
  // Four sixteenths a beat. At 0.4 s a beat, two beats give eight hits 0.1 s apart, starting 0.8 s
  // into the bar. beats has to be 1 to 4: more would start before the bar and drive the tom's
  // pitch towards zero.
  const int hits = beats * 4;
  for (int i = 0; i < hits; ++i) {
    const double at = bar + beat * (4 - beats) + i * beat / 4;
    // Every third hit is a tom, each lower than the last; in a four-beat fill they run 160, 130,
    // 100, 70 and 40 Hz. The snares between them grow from 45% to about 97% of amp.
    if (i % 3 == 2)
      Tom(t, at, 180 - 10.0 * i, amp * 1.1);
    else
      Snare(t, at, amp * (0.45 + 0.55 * i / hits));
  }
}

/// The run's tune: 40 bars at 150 beats a minute (64 s) in A minor before it comes round. A
/// theme twice, a second melody over new chords, a four-bar break, the theme with a second
/// voice, a bridge with a third melody, and a turnaround whose fill leads back to the top. A
/// fill closes every fourth bar. Every note ends inside the clip, so it loops clean.
void Running(Track& t) {
  // 0.4 s is 60 / 150. Forty bars of 1.6 s make the 64 s given in the recipe, so a change of tempo
  // or bar count has to be made there too.
  const double beat = 0.4, eighth = beat / 2, barLen = 4 * beat;
  const Line themeA[8] = {{69, 0, 72, 69, 76, 0, 74, 72},  {69, 0, 72, 69, 77, 76, 74, 72},
                          {67, 0, 72, 67, 76, 0, 79, 76},  {74, 0, 71, 67, 74, 72, 71, 0},
                          {69, 0, 72, 69, 76, 0, 74, 72},  {69, 0, 72, 69, 77, 76, 74, 72},
                          {67, 0, 72, 67, 76, 79, 81, 79}, {74, 76, 74, 71, 67, 0, 0, 0}};
  const Line themeB[8] = {{72, -1, -1, 69, 72, -1, 74, -1}, {74, -1, -1, 71, 74, -1, 76, -1},
                          {76, -1, 79, -1, 76, -1, 74, -1}, {72, -1, -1, -1, 69, -1, -1, 0},
                          {72, -1, -1, 69, 72, -1, 77, -1}, {76, -1, 74, -1, 71, -1, 74, -1},
                          {72, -1, -1, -1, 76, -1, 79, -1}, {80, -1, -1, -1, 76, -1, -1, 0}};
  // The last eighth of each bar stays empty because this line is echoed an eighth later; a note
  // there would echo into the next bar.
  const Line breakLine[4] = {{81, 0, 0, 0, 76, 0, 0, 0},
                             {84, 0, 0, 0, 81, 0, 0, 0},
                             {77, 0, 0, 0, 81, 0, 0, 0},
                             {79, 0, 0, 0, 83, 0, 86, 0}};
  const Line bridge[8] = {{74, 0, 77, 0, 81, -1, 77, 0},    {76, 0, 72, 0, 69, -1, 72, 0},
                          {74, -1, 77, -1, 82, -1, 81, -1}, {80, -1, -1, -1, 83, -1, 80, 0},
                          {74, 0, 77, 0, 81, -1, 84, 0},    {81, -1, 79, -1, 76, -1, 72, 0},
                          {77, -1, 76, -1, 74, -1, 72, -1}, {71, -1, 74, -1, 79, -1, -1, 0}};
  const Line turn[4] = {{69, 0, 72, 69, 76, 0, 74, 72},
                        {69, 0, 72, 69, 77, 76, 74, 72},
                        {79, 0, 77, 0, 76, 0, 74, 0},
                        {71, -1, -1, -1, 0, 0, 0, 0}};
  const Chord a[4] = {{kAm, kAmT}, {kF, kFT}, {kC, kCT}, {kG, kGT}};
  const Chord b[8] = {{kF, kFT}, {kG, kGT}, {kEm, kEmT}, {kAm, kAmT},
                      {kF, kFT}, {kG, kGT}, {kC, kCT},   {kE, kET}};
  const Chord br[4] = {{kAm, kAmT}, {kAm, kAmT}, {kF, kFT}, {kG, kGT}};
  const Chord c[8] = {{kDm, kDmT}, {kAm, kAmT}, {kBb, kBbT}, {kE, kET},
                      {kDm, kDmT}, {kAm, kAmT}, {kF, kFT},   {kG, kGT}};
  const Chord o[4] = {{kAm, kAmT}, {kF, kFT}, {kG, kGT}, {kG, kGT}};

  enum class Part { Theme, Second, Break, ThemeTwo, Bridge, Turn };
  // The spans point at the arrays above, which live as long as the function runs, so nothing is
  // copied.
  struct Section {
    Part part;
    std::span<const Chord> chords;  // one a bar, repeated over the section
    std::span<const Line> lines;    // one a bar: the section's length
  };
  // 8 + 8 + 4 + 8 + 8 + 4 bars. The sections start at bars 0, 8, 16, 20, 28 and 36, all multiples
  // of four, and the fills below rely on that to land on the ends of phrases.
  const Section form[] = {{Part::Theme, a, themeA},     {Part::Second, b, themeB},
                          {Part::Break, br, breakLine}, {Part::ThemeTwo, a, themeA},
                          {Part::Bridge, c, bridge},    {Part::Turn, o, turn}};
  // Counts bars over the whole form and sets the time and the fills, while i restarts in each
  // section and picks its chord and line.
  int bar = 0;
  for (const Section& section : form)
    for (size_t i = 0; i < section.lines.size(); ++i, ++bar) {
      const double at = bar * barLen;
      const Part part = section.part;
      // The wrap lets four chords serve eight bars: the theme's bar 5 plays chord 1 again.
      const Chord* chord = &section.chords[i % section.chords.size()];
      const Line* line = &section.lines[i];
      const bool breakBar = part == Part::Break;
      // Bass: root and octave in eighths; held roots in the break; fifths under the second tune.
      if (breakBar) {
        t.Add(Tone{.at = at,
                   .dur = barLen * 0.95,
                   .f0 = Hz(chord->root),
                   .wave = Wave::Triangle,
                   .amp = 0.5,
                   .attack = 0.01,
                   .tau = 1.2});
      } else {
        // Notes of 0.18 s in slots of 0.2 s, so the pulse stays separate and the last note ends
        // inside the bar. On a root of 41 the usual bar alternates 41 and 53; under the second
        // tune the fourth and eighth notes become the fifth, 48.
        for (int e = 0; e < 8; ++e) {
          double n = chord->root + (e % 2 ? 12 : 0);
          if (part == Part::Second && e % 4 == 3) n = chord->root + 7;
          t.Add(Tone{.at = at + e * eighth,
                     .dur = 0.18,
                     .f0 = Hz(n),
                     .wave = Wave::Triangle,
                     .amp = 0.5,
                     .tau = 0.12});
        }
      }
      // Chords held under the second tune, the break and the bridge.
      if (part == Part::Second || breakBar || part == Part::Bridge)
        Pad(t, at, barLen * 0.96, chord->triad, breakBar ? 0.07 : 0.045);
      // The tune, and a second voice a third under it the second time round.
      const Wave lead =
          part == Part::Second || part == Part::Bridge ? Wave::Triangle : Wave::Square;
      // A square wave carries more energy than a triangle of the same peak, so it gets about half
      // the amplitude to sit at a similar level.
      const double leadAmp = lead == Wave::Square ? 0.16 : 0.3;
      Melody(t, at, eighth, *line, lead, leadAmp, lead == Wave::Triangle ? 0.006 : 0);
      if (breakBar) Melody(t, at + eighth, eighth, *line, Wave::Sine, 0.12);  // an echo
      if (part == Part::ThemeTwo) {
        // Works on a copy because the first theme and its return share the same lines. Just the
        // positive entries are moved; shifting 0 or -1 would turn rests and holds into notes.
        Line third = *line;
        for (double& n : third)
          if (n > 0) n = Diatonic(n, -2);
        Melody(t, at, eighth, third, Wave::Triangle, 0.2);
      }
      // Drums.
      const bool fill = bar % 4 == 3 && !breakBar;
      // The fill takes all of bar 39, two beats in bars 7, 15, 23 and 31, and one beat in bars 3,
      // 11, 27 and 35. Bar 19 belongs to the break and gets none.
      const int fillBeats = bar == 39 ? 4 : bar % 8 == 7 ? 2 : 1;
      for (int b = 0; b < 4; ++b) {
        const double beatAt = at + b * beat;
        // The regular kit stops where the fill begins, so the two do not sound on top of each
        // other. In bar 39 this ends the loop at once and the fill plays alone.
        if (fill && b >= 4 - fillBeats) break;
        if (breakBar) {
          // The break keeps a kick on the first beat and soft off-beat hats. Its last bar adds a
          // kick on the third beat to lead out, and the continue keeps the full kit away.
          if (b == 0 || (i == 3 && b == 2)) Kick(t, beatAt, 0.5);
          Hat(t, beatAt + eighth, 0.12);
          continue;
        }
        Kick(t, beatAt, 0.6);
        if (b % 2 == 1) Snare(t, beatAt, 0.35);
        const bool open = part == Part::ThemeTwo || part == Part::Turn;
        Hat(t, beatAt + eighth, 0.25, open);
        if (part == Part::Bridge) {  // sixteenths drive the bridge
          // With the hat above on the half beat, these two land 0.1 s and 0.3 s after the beat and
          // complete the sixteenths; being quieter, they leave the accent on the off-beat.
          Hat(t, beatAt + eighth / 2, 0.12);
          Hat(t, beatAt + 3 * eighth / 2, 0.12);
        }
      }
      if (fill) Fill(t, at, beat, fillBeats, 0.4);
    }
}

/// The fight: 16 bars at 160 beats a minute (24 s) in D minor, toms in eighths under brass
/// stabs, a horn call in the second half; loops.
void BattleTheme(Track& t) {
  // 0.375 s is 60 / 160, and 16 bars of 1.5 s give the 24 s of the recipe. The eight chords go
  // round twice.
  const double beat = 0.375, eighth = beat / 2, barLen = 4 * beat;
  const Chord prog[8] = {{kDm, kDmT},       {kDm, kDmT}, {kBb, kBbT},        {kC, kCT},
                         {kDm, kDmT},       {kDm, kDmT}, {43, {55, 58, 62}},  // Gm
                         {45, {57, 61, 64}}};                                 // A
  const Line horn[8] = {{74, -1, -1, 77, 76, -1, 74, -1}, {72, -1, 69, -1, 74, -1, -1, 0},
                        {70, -1, 74, -1, 77, -1, 74, -1}, {76, -1, -1, -1, 72, -1, -1, 0},
                        {74, -1, -1, 77, 81, -1, 79, -1}, {77, -1, 76, -1, 74, -1, -1, 0},
                        {79, -1, 77, -1, 74, -1, 70, -1}, {73, -1, -1, -1, 76, -1, -1, 0}};
  for (int bar = 0; bar < 16; ++bar) {
    const double at = bar * barLen;
    const Chord& chord = prog[bar % 8];
    for (int e = 0; e < 8; ++e) {
      // The octave jumps on the fourth and seventh eighths split the bar into 3 + 3 + 2, which
      // pushes against the even toms.
      const double n = chord.root + (e == 3 || e == 6 ? 12 : 0);
      t.Add(Tone{.at = at + e * eighth,
                 .dur = 0.16,
                 .f0 = Hz(n),
                 .wave = Wave::Saw,
                 .amp = 0.22,
                 .tau = 0.1});
      // High and low drum alternate, 130 and 95 Hz, with the accent on the first and fifth
      // eighths, that is on beats one and three.
      Tom(t, at + e * eighth, e % 2 ? 95 : 130, e % 4 == 0 ? 0.55 : 0.3);
    }
    for (int b = 0; b < 4; ++b) {
      if (b % 2 == 1) Snare(t, at + b * beat, 0.35);
      Hat(t, at + b * beat + eighth, 0.15);
    }
    // Stabs on one and the and of two.
    Pad(t, at, 0.25, chord.triad, 0.08);
    Pad(t, at + 3 * eighth, 0.2, chord.triad, 0.06);
    if (bar >= 8) Melody(t, at, eighth, horn[bar - 8], Wave::Saw, 0.09, 0.005, 0);
    // One beat of fill closes bar 7 and two close bar 15. Unlike in Running, the snare and hat
    // above keep playing under it.
    if (bar % 8 == 7) Fill(t, at, beat, bar == 15 ? 2 : 1, 0.45);
  }
}

/// The menu: 16 bars at 100 beats a minute (38.4 s) in C major, soft arpeggios, a bell tune and
/// a warm bass, nothing on the beat harder than a shaker; loops.
void MenuTheme(Track& t) {
  // Bars of 2.4 s; sixteen of them fill the recipe's 38.4 s, which is what lets the clip repeat in
  // time.
  const double beat = 0.6, eighth = beat / 2, barLen = 4 * beat;
  const Chord prog[4] = {
      {48, {60, 64, 67}}, {45, {57, 60, 64}}, {41, {57, 60, 65}}, {43, {55, 59, 62}}};
  const Line bells[8] = {{76, -1, 79, -1, 84, -1, 83, -1}, {81, -1, -1, -1, 76, -1, -1, 0},
                         {77, -1, 76, -1, 74, -1, 72, -1}, {74, -1, -1, -1, 79, -1, -1, 0},
                         {76, -1, 79, -1, 84, -1, 86, -1}, {88, -1, -1, -1, 84, -1, -1, 0},
                         {81, -1, 79, -1, 77, -1, 76, -1}, {74, -1, 71, -1, 72, -1, -1, 0}};
  for (int bar = 0; bar < 16; ++bar) {
    const double at = bar * barLen;
    const Chord& chord = prog[bar % 4];
    t.Add(Tone{.at = at,
               .dur = barLen * 0.95,
               .f0 = Hz(chord.root),
               .wave = Wave::Sine,
               .amp = 0.45,
               .attack = 0.02,
               .tau = 1.5});
    int k = 0;
    for (double n : chord.triad) {
      for (int rep = 0; rep < 3; ++rep) {
        // Spreads the three notes over eight eighths: the first takes slots 0, 3 and 6, the second
        // 1, 4 and 7, the third 2 and 5. Its next slot would be 8, in the following bar, so the
        // loop stops there.
        const int e = k + 3 * rep;
        if (e >= 8) break;
        t.Add(Tone{.at = at + e * eighth,
                   .dur = eighth * 1.8,
                   .f0 = Hz(n + 12),
                   .wave = Wave::Triangle,
                   .amp = 0.14,
                   .attack = 0.01,
                   .tau = 0.35});
      }
      ++k;
    }
    // The bells enter after four bars of accompaniment, play their eight lines in bars 4 to 11 and
    // the first four again in bars 12 to 15.
    if (bar >= 4) {
      const Line& l = bells[(bar - 4) % 8];
      // Each bell rings for a fixed 0.55 s, so a -1 just marks time here and is skipped like a
      // rest. The latest strike in a bar is at 1.8 s and ends at 2.35 s, before the bar line.
      for (size_t e = 0; e < l.size(); ++e)
        if (l[e] > 0) Chime(t, at + e * eighth, l[e], 0.55, 0.18);
    }
    for (int b = 0; b < 8; ++b)  // a shaker in eighths, leaning on the off-beat
      t.Add(Hiss{.at = at + b * eighth,
                 .dur = 0.06,
                 .amp = b % 2 ? 0.08 : 0.04,
                 .attack = 0.01,
                 .tau = 0.02,
                 .c0 = 6000,
                 .highpass = true});
  }
}

/// Toms and brass stabs in D minor, ending on a held A major chord.
void BeforeTheFight(Track& t) {
  // Eight drum beats of 0.4 s fill the 3.2 s clip exactly.
  const double beat = 0.4;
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
  // The stabs come every 0.6 s, one and a half beats, so they pull against the drum. The last
  // chord at 2.4 s meets it again on the seventh beat and is held for the final 0.8 s.
  chord(0.0, 0.25, {50, 53, 57});
  chord(0.6, 0.25, {50, 53, 57});
  chord(1.2, 0.3, {46, 50, 53});
  chord(1.8, 0.3, {48, 52, 55});
  chord(2.4, 0.8, {57, 61, 64});
}

// Three quick pickups on 67, then 72, 76 and 79 climbing a C major chord over a low C. The
// applause swells from 0.3 to 3.95 s and peaks near 2.1 s, just as the last note ends.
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
    // The draws follow the applause's own, so changing the number of claps there also changes how
    // high the rockets climb.
    const double top = t.Rand(2000, 2800);
    t.Add(Tone{.at = at,
               .dur = 0.5,
               .f0 = 800,
               .f1 = top,
               .wave = Wave::Sine,
               .amp = 0.08,
               .attack = 0.05});
    // The burst starts at the moment the whistle ends. For the last rocket, the extra claps below
    // can reach 2.7 + 0.55 + 0.6 + 0.035 = 3.885 s, still within the 4 s clip.
    Boom(t, at + 0.5, 0.4, 0.6, 3000, 500, 90);
    for (int i = 0; i < 8; ++i) Clap(t, at + 0.55 + t.Rand(0.0, 0.6), 0.3);
  }
}

// Twenty-five semitones 0.05 s apart climb two octaves, from 60 to 84, over a smooth sweep. The
// chime repeats the top note at 1.25 s and ends with the clip at 1.5 s.
void FillProgress(Track& t) {
  for (int i = 0; i < 25; ++i)
    t.Add(Tone{.at = i * 0.05, .dur = 0.06, .f0 = Hz(60 + i), .amp = 0.18, .tau = 0.05});
  t.Add(Tone{
      .at = 0, .dur = 1.25, .f0 = 300, .f1 = 1200, .wave = Wave::Sine, .amp = 0.1, .attack = 0.05});
  Chime(t, 1.25, 84, 0.25, 0.4);
}

// ---- jingles ---------------------------------------------------------------------------------

void Winning(Track& t) {
  // The three notes end at 0.29 s, just before the held chord comes in at 0.3 s. A longer step
  // would run into it.
  Arp(t, 0, 0.1, {72, 76, 79}, Wave::Square, 0.22, 0.09);
  t.Add(Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(84), .amp = 0.22, .tau = 0.35});
  t.Add(
      Tone{.at = 0.3, .dur = 0.75, .f0 = Hz(88), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.35});
  // The first two bass notes are short; the one at 0.3 is held under the chord. The test compares
  // the same literal with itself, so a moved start time needs the condition changed with it.
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 48.0}, {0.2, 55.0}, {0.3, 60.0}})
    t.Add(Tone{.at = at,
               .dur = at < 0.3 ? 0.18 : 0.8,
               .f0 = Hz(n),
               .wave = Wave::Triangle,
               .amp = 0.4,
               .tau = 0.3});
}

void WinningBonus(Track& t) {
  // The sixth note starts at 0.45 s and stops at 0.53 s, which leaves a breath before the chord
  // and its shimmer of high noise at 0.55 s.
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

// Steps down in semitones, 67, 66, 65, to a wavering 64, each doubled two octaves lower. The last
// note ends at 1.3 s, the length of the clip.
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
  for (auto [at, n] : std::initializer_list<Beat>{{0.0, 64.0}, {0.2, 63.0}, {0.4, 62.0}})
    t.Add(Tone{.at = at,
               .dur = 0.18,
               .f0 = Hz(n),
               .f1 = Hz(n - 0.7),
               .wave = Wave::Saw,
               .amp = 0.2,
               .attack = 0.02,
               .tau = 0.2});
  // Each "ha" is a falling tone with a puff of breath, and each starts 25 Hz below the one before,
  // from 620 down to 545 Hz, so the laugh sinks as it goes.
  for (int k = 0; k < 4; ++k) {
    const double at = 0.7 + 0.2 * k;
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
  Arp(t, 0.1, 0.08, {76, 80, 83, 88}, Wave::Triangle, 0.35, 0.3);
  Chime(t, 0.36, 88, 0.3, 0.15);
}

/// Coins raining on a pile: bell pings at random moments.
void CoinDrop(Track& t) {
  for (int i = 0; i < 8; ++i) {
    // One draw after the other: in one argument list their order is the compiler's choice, and
    // the browser's build would ring other coins.
    const double note = 86 + t.Rand(-3, 4);
    // The first coin falls at once so that the effect answers without delay. The others start by
    // 0.65 s and ring 0.2 s, which keeps them inside the 0.9 s clip.
    const double at = i == 0 ? 0.0 : t.Rand(0.0, 0.65);
    Chime(t, at, note, 0.2, 0.3);
  }
}

void StarCollect(Track& t) {
  t.Add(Tone{
      .at = 0, .dur = 0.3, .f0 = 880, .f1 = 1760, .wave = Wave::Sine, .amp = 0.2, .attack = 0.02});
  Arp(t, 0.15, 0.1, {88, 91, 96}, Wave::Triangle, 0.4, 0.3);
}

void Upgrade(Track& t) {
  // The top note starts at 0.21 s and rings 0.38 s; the triangle below has the same start and
  // length, so the run ends on a two-note chord.
  Arp(t, 0, 0.07, {60, 64, 67, 72}, Wave::Square, 0.22, 0.38);
  t.Add(
      Tone{.at = 0.21, .dur = 0.38, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.3, .tau = 0.15});
}

void SkinSelect(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.1, .f0 = Hz(76), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.03});
  t.Add(Hiss{.at = 0, .dur = 0.012, .amp = 0.3, .c0 = 6000});
}

// Two notes a fifth apart. The quiet chime comes with the second one, an octave above it.
void UnlockSkin(Track& t) {
  t.Add(Tone{.at = 0, .dur = 0.15, .f0 = Hz(79), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.08});
  t.Add(
      Tone{.at = 0.12, .dur = 0.46, .f0 = Hz(86), .wave = Wave::Triangle, .amp = 0.5, .tau = 0.18});
  Chime(t, 0.12, 98, 0.4, 0.1);
}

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

// Two short notes, the second a fourth higher, like a two-syllable call. first is a MIDI note; the
// recipes pass 67 and 69 to get two variants.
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

// Repeats Shot with alternating levels so that a burst does not sound mechanical. Its length is
// (shots - 1) * step + 6 * tau while tau is at least 0.02: eight shots at 0.08 s with a tau of
// 0.025 need 0.71 s of the 0.75 s clip.
void Burst(Track& t, int shots, double step, double tau, double c0, double c1, double thump) {
  for (int i = 0; i < shots; ++i) Shot(t, i * step, i % 2 ? 0.75 : 0.9, tau, c0, c1, thump);
}

void ShotGun(Track& t) {
  // Written out instead of calling Shot, which would stretch a tau of 0.1 to 0.6 s, past this
  // clip's 0.5 s.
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
    // The moment is drawn first and the pitch after it, in separate statements, so every compiler
    // takes them in the same order. The last splinter ends by 0.46 s, under the tail of the blast.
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

// One clip of the bank. The name is the key for lookup and also the seed for the random draws, so
// renaming a clip changes how it sounds as well as who finds it.
struct Recipe {
  SoundInfo info;
  // Must cover everything build adds, and for a looping tune must equal its bars times the bar
  // length, or the repeat falls out of time.
  double seconds;
  double gainDb;  // brings the clip to its group's loudness (GainToTarget names the one it needs)
  // A plain function pointer, so a lambda in the table cannot capture anything; variants pass
  // their numbers as constants.
  void (*build)(Track&);
};

// Music and OneShot clips are put on the audio manager's lists; Bed clips are on neither and are
// reached through the two theme names.
constexpr ClipChannel kMusic = ClipChannel::Music, kOneShot = ClipChannel::OneShot,
                      kBed = ClipChannel::Bed;

// clang-format off
const Recipe kRecipes[] = {
    {{"MenuTheme", kBed, SoundGroup::Music, 0}, 38.4, -0.6, MenuTheme},
    {{"BattleTheme", kBed, SoundGroup::Music, 0}, 24.0, 2.4, BattleTheme},
    {{"Running", kMusic, SoundGroup::Music, 0}, 64.0, 3.1, Running},
    {{"BeforeTheFight", kMusic, SoundGroup::Music, 0}, 3.2, 0.8, BeforeTheFight},
    {{"FinishWinApplause", kMusic, SoundGroup::Music, 0}, 4.0, -1.5, FinishWinApplause},
    {{"FireworksApplause", kMusic, SoundGroup::Music, 0}, 4.0, 4.6, FireworksApplause},
    {{"FillProgress", kMusic, SoundGroup::Music, 0}, 1.5, -3.1, FillProgress},
    {{"winning", kOneShot, SoundGroup::Effects, 0}, 1.2, 0.0, Winning},
    {{"WinningBonus", kOneShot, SoundGroup::Effects, 0}, 1.6, -3.8, WinningBonus},
    {{"LoseBonus", kOneShot, SoundGroup::Effects, 0}, 1.3, -3.2, LoseBonus},
    {{"LoseWithLaugh", kOneShot, SoundGroup::Voices, 0}, 1.6, -4.8, LoseWithLaugh},
    {{"CoinUP", kOneShot, SoundGroup::Effects, 0}, 0.3, -10.5, CoinUp},
    {{"KeyUP", kOneShot, SoundGroup::Effects, 0}, 0.4, -5.1, KeyUp},
    {{"SurpriseBoxUP", kOneShot, SoundGroup::Effects, 0}, 0.5, -9.3, SurpriseBoxUp},
    {{"CoinDrop", kOneShot, SoundGroup::Effects, 0}, 0.9, -1.9, CoinDrop},
    {{"Star Collect", kOneShot, SoundGroup::Effects, 0}, 0.7, -4.8, StarCollect},
    {{"Upgrade", kOneShot, SoundGroup::Effects, 0}, 0.6, -3.7, Upgrade},
    {{"SkinSelect", kOneShot, SoundGroup::Effects, 0}, 0.12, 2.8, SkinSelect},
    {{"UnlockSkin", kOneShot, SoundGroup::Effects, 0}, 0.6, -2.5, UnlockSkin},
    {{"OpenChest", kOneShot, SoundGroup::Effects, 0}, 0.8, -4.1, OpenChest},
    {{"ConnectAllies", kOneShot, SoundGroup::Effects, 0}, 0.2, -2.2, ConnectAllies},
    {{"ButtonTrigger", kOneShot, SoundGroup::Effects, 0}, 0.25, 3.6, ButtonTrigger},
    {{"Death", kOneShot, SoundGroup::Effects, 0}, 0.35, -1.7, Death},
    {{"Boost", kOneShot, SoundGroup::Effects, 0}, 0.8, -2.5, Boost},
    {{"Jump", kOneShot, SoundGroup::Effects, 0}, 0.45, -3.4, Jump},
    {{"SoliderGoGo1", kOneShot, SoundGroup::Voices, 0}, 0.32, -10.0, [](Track& t) { SoldierGo(t, 67); }},
    {{"SoliderGoGo2", kOneShot, SoundGroup::Voices, 0}, 0.32, -10.1, [](Track& t) { SoldierGo(t, 69); }},
    {{"PistolSound1", kOneShot, SoundGroup::Effects, 0}, 0.22, 4.6, [](Track& t) { Shot(t, 0, 0.9, 0.03, 7000, 2500, 170); }},
    {{"PistolSound2", kOneShot, SoundGroup::Effects, 0}, 0.22, 5.6, [](Track& t) { Shot(t, 0, 0.9, 0.035, 5500, 1800, 140); }},
    {{"PistolSound3", kOneShot, SoundGroup::Effects, 0}, 0.3, 6.5, [](Track& t) { Shot(t, 0, 1.0, 0.05, 5000, 1200, 120); }},
    {{"RifleBurst", kOneShot, SoundGroup::Effects, 0}, 0.45, 2.2, [](Track& t) { Burst(t, 3, 0.09, 0.03, 6000, 2000, 150); }},
    {{"RifleBurst1", kOneShot, SoundGroup::Effects, 0}, 0.55, 2.1, [](Track& t) { Burst(t, 4, 0.085, 0.028, 6500, 2200, 160); }},
    {{"MachineGunSound", kOneShot, SoundGroup::Effects, 0}, 0.75, 0.1, [](Track& t) { Burst(t, 8, 0.08, 0.025, 5000, 1800, 130); }},
    {{"ShotGunSound", kOneShot, SoundGroup::Effects, 0}, 0.5, 9.4, ShotGun},
    {{"MissileLaunch", kOneShot, SoundGroup::Effects, 0}, 1.0, 1.9, MissileLaunch},
    {{"Explosion", kOneShot, SoundGroup::Effects, 6}, 1.0, 4.1, [](Track& t) { Boom(t, 0, 1.0, 1.0, 1500, 150, 80); }},
    {{"Explosion1", kOneShot, SoundGroup::Effects, 6}, 1.3, 3.5, [](Track& t) {
       Boom(t, 0, 1.3, 1.0, 1200, 100, 65);
       // A second, brighter blast 0.12 s after the first makes the explosion break up instead of
       // sounding like one hit.
       Boom(t, 0.12, 0.6, 0.5, 2500, 300, 110);
     }},
    {{"ExplosionBarrier", kOneShot, SoundGroup::Effects, 6}, 1.0, 4.7, [](Track& t) {
       Boom(t, 0, 0.9, 0.9, 2500, 250, 95);
       t.Add(Hiss{.at = 0, .dur = 0.05, .amp = 0.6, .tau = 0.015, .c0 = 4000, .highpass = true});
     }},
    {{"ExplosionWood", kOneShot, SoundGroup::Effects, 6}, 0.9, 3.5, ExplosionWood},
    {{"RocketExplosion", kOneShot, SoundGroup::Effects, 4}, 0.9, 3.9, [](Track& t) {
       Boom(t, 0, 0.85, 1.0, 2000, 180, 90);
       t.Add(Hiss{.at = 0.1,
                  .dur = 0.7,
                  .amp = 0.15,
                  .attack = 0.05,
                  .tau = 0.25,
                  .c0 = 6000,
                  .highpass = true});
     }},
};
// clang-format on

std::vector<float> Raw(const Recipe& r, int sampleRate) {
  // The seed depends on the name alone, so a clip draws the same random numbers on each run.
  Track t(r.seconds, sampleRate, synth::Seed(r.info.name));
  r.build(t);
  return t.Finish();
}

// Applies the gain stored in the recipe instead of measuring the clip each time, so the stored
// number has to match the builder. The loudness stage is given a rate of at least 8000 even when
// the clip is rendered at a lower one.
std::vector<float> Make(const Recipe& r, int sampleRate) {
  std::vector<float> samples = Raw(r, sampleRate);
  loudness::Master(samples, std::max(sampleRate, 8000), r.gainDb, kPeakCeilingDb);
  return samples;
}

// Exact match, including case and spaces: "winning" and "Star Collect" are spelled so in the
// table. The result points into the static table and stays valid; it is null for an unknown name.
const Recipe* Find(std::string_view name) {
  for (const Recipe& r : kRecipes)
    if (r.info.name == name) return &r;
  return nullptr;
}

}  // namespace

double TargetLoudness(SoundGroup group) {
  switch (group) {
    case SoundGroup::Effects:
      return kEffectsLufs;
    case SoundGroup::Voices:
      return kVoicesLufs;
    case SoundGroup::Music:
      return kMusicLufs;
  }
  // Reached just for a value outside the enumeration, which is then treated as an effect.
  return kEffectsLufs;
}

std::span<const SoundInfo> SoundBank() {
  // Filled once, on the first call, in table order. The copies exist because a span needs the
  // SoundInfo values side by side, while in the table they sit inside recipes.
  static const std::vector<SoundInfo> bank = [] {
    std::vector<SoundInfo> v;
    for (const Recipe& r : kRecipes) v.push_back(r.info);
    return v;
  }();
  return bank;
}

// Points into the bank, which is never changed after it is built, so callers may keep the pointer.
// Null means there is no such clip.
const SoundInfo* FindSound(std::string_view name) {
  for (const SoundInfo& s : SoundBank())
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<std::string_view> SoundNames() {
  std::vector<std::string_view> names;
  for (const Recipe& r : kRecipes) names.push_back(r.info.name);
  return names;
}

// Renders anew on each call and keeps nothing, so a long tune costs its full synthesis every time.
// An unknown name gives an empty vector.
std::vector<float> SynthesizeSound(std::string_view name, int sampleRate) {
  const Recipe* r = Find(name);
  return r ? Make(*r, sampleRate) : std::vector<float>{};
}

double GainToTarget(std::string_view name, int sampleRate) {
  const Recipe* r = Find(name);
  if (!r) return 0;
  // Measures the raw clip, before the stored gain, so the result replaces gainDb and is not added
  // to it. The rate floor and peak ceiling are the same as in Make, which keeps the two in
  // agreement.
  return loudness::GainFor(Raw(*r, sampleRate), std::max(sampleRate, 8000),
                           TargetLoudness(r->info.group), kPeakCeilingDb);
}

// Appends to the manager's lists without clearing them, so a second call on the same manager would
// list each clip twice.
void FillSoundLists(AudioManager& audio) {
  for (const SoundInfo& clip : SoundBank()) {
    if (clip.channel == ClipChannel::Music) audio.musics.push_back({std::string(clip.name)});
    if (clip.channel == ClipChannel::OneShot) audio.soundsFX.push_back({std::string(clip.name)});
  }
  // These have to match the names in the recipe table; nothing here checks them.
  audio.menuTheme = "MenuTheme";
  audio.battleTheme = "BattleTheme";
}

void RegisterSounds() {
  for (const Recipe& r : kRecipes) {
    // Stands before the check below, so ducking is set again even when the clip is already
    // registered. In the table, the five explosion clips have a value above zero.
    if (r.info.duckDb > 0) Audio::SetDucking(r.info.name, r.info.duckDb);
    // A rebuilt scene finds its bank in place; registering again would only make the backend
    // synthesize every clip anew.
    if (Audio::HasClip(r.info.name)) continue;
    // Capturing by reference is sound here: r names an element of the static table, not a loop
    // copy, so it is still there when the backend calls back later with its sample rate.
    Audio::RegisterClip(r.info.name, [&r](int sampleRate) { return Make(r, sampleRate); });
  }
}

}  // namespace ml::content

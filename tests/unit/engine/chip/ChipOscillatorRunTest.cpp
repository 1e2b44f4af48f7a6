// Every specialised run kernel must give bit for bit what the per-sample
// clocking and rendering of one oscillator give (samples and the noise state
// left behind), over slow and fast phases, hard sync, cleared registers and
// both mix flags.
#include <gtest/gtest.h>

#include "engine/chip/ChipOscillatorRun.h"
#include "engine/render/VectorPath.h"
#include "VectorPathTestSupport.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {
// A starting phase and a per-sample increment. With syncEvery n, the phase resets to 0 on every
// sample i where i % n == 2.
struct Phases {
  std::uint32_t before, increment;
  int syncEvery; // 0: no sync, so the unsynced phase is the phase itself
};

// The cases cover a held phase (increment 0), slow and fast increments, a start just below
// 0xFFFFFF, and two synced runs with different periods.
const Phases phaseCases[] = {{0x07FFF0, 0, 0},       {0x07FFF0, 0x1234, 0},
                             {0x7F0000, 0x9ABCD, 0}, {0xFFFFF0, 0x5A3C71, 0},
                             {0x07FFF0, 0x9ABCD, 5}, {0x1000, 0x3C71D, 3}};
// Noise registers to start from, including a cleared one of 0.
const std::uint32_t startRegisters[] = {0, 0x800000, 0x7FFFFF, 0x5A5A5A};
// Counts of one sample, an odd 13, and a full chunk.
const int counts[] = {1, 13, renderChunkLength};
} // namespace

TEST(ChipOscillatorRun, EveryKernelMatchesThePerSampleOscillator) {
  // The six flag bits of index choose the waveforms, chip model and ring. The same index selects
  // the table entry, so the table must follow this bit order.
  for (unsigned index = 0; index < 64; ++index)
    for (const auto &p : phaseCases)
      for (const auto start : startRegisters)
        for (const bool mixedBefore : {false, true})
          for (const int count : counts) {
            const bool pulse = index & 1, saw = index & 2, triangle = index & 4,
                       noise = index & 8, model6581 = index & 16,
                       ring = index & 32;
            std::array<std::uint32_t, renderChunkLength> phase{}, unsynced{},
                ringSource{};
            std::array<int, renderChunkLength> width{};
            std::uint32_t last = p.before, source = 0x7C0000;
            for (int i = 0; i < count; ++i) {
              // unsynced is the previous phase plus the increment. After a sync reset the next
              // sample counts on from 0, because last takes the reset phase.
              unsynced[(size_t)i] = (last + p.increment) & accumulatorMask;
              last = phase[(size_t)i] =
                  (p.syncEvery > 0 && i % p.syncEvery == 2)
                      ? 0
                      : unsynced[(size_t)i];
              // The ring source walks its own phase. The width changes every sample and stays
              // within 0 to 4095.
              ringSource[(size_t)i] = source =
                  (source + 0x2F1E3) & accumulatorMask;
              width[(size_t)i] = (i * 977 + 100) % 4096;
            }

            std::array<float, renderChunkLength> expected{};
            ChipNoiseState reference{start, mixedBefore};
            // The reference clocks the noise register from the previous phase (p.before for the
            // first sample) to this sample's unsynced phase. It then renders, with the ring input
            // taken from the source's 0x800000 bit.
            for (int i = 0; i < count; ++i) {
              if (noise)
                clockNoiseLfsr(reference.noise,
                               i == 0 ? p.before : phase[(size_t)i - 1],
                               unsynced[(size_t)i]);
              expected[(size_t)i] = renderSidOscillator(
                  phase[(size_t)i], width[(size_t)i], reference.noise,
                  reference.mixed, pulse, saw, triangle, noise,
                  (ringSource[(size_t)i] & 0x800000u) != 0, ring, model6581);
            }

            ChipOscillatorRun run{
                phase.data(),
                p.syncEvery > 0 ? unsynced.data() : phase.data(),
                ringSource.data(),
                p.before,
                width.data(),
                count};
            // The table entry itself, and the one the block's settings
            // choose, on both vector paths; without sync also told that the
            // phase steps evenly.
            for (const bool steady : {false, true})
              for (const VectorPath path : {VectorPath::sse2, VectorPath::avx2})
                for (const auto kernel :
                     {chip_oscillator_run_detail::table[index],
                      chipOscillatorRunFor(pulse, saw, triangle, noise,
                                           model6581, ring)}) {
              // Steady claims the phase steps evenly, which a synced run does not, so that pairing
              // is skipped.
              if (steady && p.syncEvery > 0)
                continue;
              run.steady = steady;
              run.increment = p.increment;
              const ScopedVectorPath forced(path);
              std::array<float, renderChunkLength> samples{};
              // Each kernel gets a fresh state, so every one starts from the same register and mix
              // flag as the reference.
              ChipNoiseState state{start, mixedBefore};
              kernel(run, state, samples.data());
              SCOPED_TRACE(testing::Message()
                           << "kernel " << index << ", increment " << std::hex
                           << p.increment << ", sync every " << p.syncEvery
                           << ", register " << start << ", mixed "
                           << mixedBefore << std::dec << ", count " << count
                           << ", steady " << steady << ", path "
                           << (path == VectorPath::avx2 ? "avx2" : "sse2"));
              // Bits are compared rather than values, so a differing sign of zero or NaN payload
              // also fails.
              for (int i = 0; i < count; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(samples[(size_t)i]),
                          std::bit_cast<std::uint32_t>(expected[(size_t)i]))
                    << "sample " << i;
              ASSERT_EQ(state.noise, reference.noise);
              ASSERT_EQ(state.mixed, reference.mixed);
            }
          }
}

// The voice pass works a voice's three oscillators out from their evenly
// stepping phases straight into the buses: it must add what the run kernels'
// samples give through the one-oscillator mix, oscillator after oscillator,
// and leave the same noise registers, for every waveform it takes (noise
// alone up to one clock edge per step), with ring, on both chips, with held
// and moving levels and pans (held level and pan fold the gains), and over
// short runs.
TEST(ChipVoicePass, MatchesTheRunKernelsThroughTheMix) {
  const std::uint32_t increments[] = {0, 0x1234, 0x9ABCD, 0x100000, 0x5A3C71};
  for (unsigned index = 0; index < 64; ++index)
    for (const auto increment : increments)
      for (const auto start : {0u, 0x5A5A5Au})
        for (const bool levelHeld : {false, true})
          for (const bool panHeld : {false, true})
          for (const int count : counts) {
            const bool pulse = index & 1, saw = index & 2, triangle = index & 4,
                       noise = index & 8, model6581 = index & 16,
                       ring = index & 32;
            // The voice pass is checked with noise only on its own and with increments up to
            // 0x100000. Other noise setups are skipped.
            if (noise && (pulse || saw || triangle || increment > 0x100000))
              continue;
            // Each oscillator at its own phase and speed.
            std::array<std::uint32_t, 3> before{}, step{};
            std::array<std::array<float, renderChunkLength>, 3> levels{},
                panLeft{}, panRight{};
            std::array<int, renderChunkLength> width{};
            for (size_t n = 0; n < 3; ++n) {
              // The three oscillators start 0x531234 apart. With noise, each steps slower than the
              // last by increment / 7, so none goes past increment. Without noise, each steps
              // faster by 0x2F1E3.
              before[n] = (0x7FFFF0u + 0x531234u * (std::uint32_t)n) &
                          accumulatorMask;
              step[n] = noise ? increment - (std::uint32_t)n * (increment / 7)
                              : increment + (std::uint32_t)n * 0x2F1E3;
              for (int i = 0; i < count; ++i) {
                levels[n][(size_t)i] = 0.25f + 0.01f * (float)(i + (int)n);
                // Held pans stay at 0.3 and 0.9. Moving pans drift every sample.
                panLeft[n][(size_t)i] = 0.3f + (panHeld ? 0.0f : 0.002f * (float)i);
                panRight[n][(size_t)i] = 0.9f - (panHeld ? 0.0f : 0.003f * (float)i);
              }
            }
            for (int i = 0; i < count; ++i)
              width[(size_t)i] = (i * 977 + 100) % 4096;

            for (const VectorPath path : {VectorPath::sse2, VectorPath::avx2}) {
              const ScopedVectorPath forced(path);
              std::array<float, renderChunkLength> expectedLeft{},
                  expectedRight{}, left{}, right{};
              std::array<std::array<float, renderChunkLength>, 3>
                  expectedScope{}, scope{};
              for (int i = 0; i < count; ++i) {
                // Both buses start filled, so the pass must add into them. A left bus of -0.0
                // makes even an added +0.0 visible in the bit comparison, since -0.0 + 0.0 is
                // +0.0.
                expectedLeft[(size_t)i] = left[(size_t)i] = -0.0f;
                expectedRight[(size_t)i] = right[(size_t)i] = 0.125f * (float)i;
              }

              ChipVoicePass pass;
              pass.count = count;
              pass.dac = sidDacTable(model6581).data();
              pass.noiseOutputBytes[0] = noise_output_detail::lowByte.data();
              pass.noiseOutputBytes[1] = noise_output_detail::middleByte.data();
              pass.noiseOutputBytes[2] = noise_output_detail::highByte.data();
              pass.velocityGain = 0.7f;
              pass.left = left.data();
              pass.right = right.data();
              std::array<std::uint32_t, 3> expectedRegister{};
              for (size_t n = 0; n < 3; ++n) {
                const size_t source = (size_t)ringSourceOscillator((int)n);
                const float volume = 0.9f - 0.2f * (float)n;
                std::array<std::uint32_t, renderChunkLength> phase{},
                    sourcePhase{};
                for (int i = 0; i < count; ++i) {
                  // The phase after i + 1 even steps, in closed form, to match a run flagged
                  // steady with step[n]. The ring source's phase is built the same way from its
                  // own start and step.
                  phase[(size_t)i] =
                      (before[n] + (std::uint32_t)(i + 1) * step[n]) &
                      accumulatorMask;
                  sourcePhase[(size_t)i] =
                      (before[source] + (std::uint32_t)(i + 1) * step[source]) &
                      accumulatorMask;
                }
                ChipOscillatorRun run{phase.data(), phase.data(),
                                      sourcePhase.data(), before[n],
                                      width.data(), count, true, step[n]};
                std::array<float, renderChunkLength> samples{};
                // Each oscillator gets its own starting register, start + n, with the mix flag
                // clear. That is the same register the pass oscillator is given below.
                ChipNoiseState state{start + (std::uint32_t)n, false};
                chipOscillatorRunFor(pulse, saw, triangle, noise, model6581,
                                     ring)(run, state, samples.data());
                expectedRegister[n] = state.noise;
                std::array<float, renderChunkLength> held{};
                // A level array held at its first value stands in for the pass's heldLevel, which
                // the pass uses when levels is null.
                held.fill(levels[n][0]);
                // The expected buses are built by mixing the run kernel's samples one oscillator
                // after another, in the order the pass runs them, so the float sums match bit for
                // bit.
                ChipOscillatorMixRun mix;
                mix.from = 0;
                mix.to = count;
                mix.enabled = mix.alive = mix.alwaysSounds = true;
                mix.volume = volume;
                mix.velocityGain = pass.velocityGain;
                mix.samples = samples.data();
                mix.levels = levelHeld ? held.data() : levels[n].data();
                mix.panLeft = panLeft[n].data();
                mix.panRight = panRight[n].data();
                mix.left = expectedLeft.data();
                mix.right = expectedRight.data();
                mix.scope = expectedScope[n].data();
                mixChipOscillator(mix);

                auto &o = pass.oscillators[n];
                o.phaseBefore = before[n];
                o.increment = step[n];
                o.ringSourceBefore = before[source];
                o.ringSourceIncrement = step[source];
                o.pulseWidth12 = width.data();
                o.pulse = pulse;
                o.saw = saw;
                o.triangle = triangle;
                o.noise = noise;
                o.ring = ring;
                // A thinning table is given only on the 6581 with two or three of pulse, saw and
                // triangle: thinnedThree for three, thinnedTwo for two.
                o.thin = model6581 && (pulse + saw + triangle) >= 2
                             ? ((pulse + saw + triangle) == 3
                                    ? combined_waveform_detail::thinnedThree
                                          .data()
                                    : combined_waveform_detail::thinnedTwo
                                          .data())
                             : nullptr;
                o.noiseRegister = start + (std::uint32_t)n;
                o.volume = volume;
                o.levels = levelHeld ? nullptr : levels[n].data();
                o.heldLevel = levels[n][0];
                o.panLeft = panLeft[n].data();
                o.panRight = panRight[n].data();
                o.panHeld = panHeld;
                o.scope = scope[n].data();
              }
              for (auto &o : pass.oscillators)
                chipOscillatorPassFor(o, o.levels == nullptr)(pass, o);

              SCOPED_TRACE(testing::Message()
                           << "waveforms " << index << ", increment "
                           << std::hex << increment << ", register " << start
                           << std::dec << ", level held " << levelHeld
                           << ", pan held " << panHeld
                           << ", count " << count << ", path "
                           << (path == VectorPath::avx2 ? "avx2" : "sse2"));
              // Converts a full chunk to bits. Entries past count are zero in both arrays, so they
              // match.
              const auto bits = [](const auto &run) {
                std::array<std::uint32_t, renderChunkLength> out{};
                for (size_t i = 0; i < run.size(); ++i)
                  out[i] = std::bit_cast<std::uint32_t>(run[i]);
                return out;
              };
              ASSERT_EQ(bits(left), bits(expectedLeft));
              ASSERT_EQ(bits(right), bits(expectedRight));
              for (size_t n = 0; n < 3; ++n) {
                ASSERT_EQ(bits(scope[n]), bits(expectedScope[n])) << n;
                // The noise register left behind is compared only for runs with noise on.
                if (noise) {
                  ASSERT_EQ(pass.oscillators[n].noiseRegister,
                            expectedRegister[n])
                      << n;
                }
              }
            }
          }
}

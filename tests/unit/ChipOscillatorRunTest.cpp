// Every specialised run kernel must give bit for bit what the per-sample
// clocking and rendering of one oscillator give (samples and the noise state
// left behind), over slow and fast phases, hard sync, cleared registers and
// both mix flags.
#include <gtest/gtest.h>

#include "engine/ChipOscillatorRun.h"
#include "engine/VectorPath.h"
#include "VectorPathTestSupport.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {
// Checks every one of the 64 chip-oscillator run kernels against the per-sample reference. Each
// bit of the kernel index turns on one setting: pulse, saw, triangle, noise, the 6581 model or
// ring modulation. For each case the test builds arrays of phase, unsynced phase, ring source and
// pulse width. It renders the expected samples one by one with clockNoiseLfsr and
// renderSidOscillator. It then runs each kernel through ChipOscillatorRun on both vector paths,
// comparing sample bits and the final noise state. Reference and kernel each start from their own
// ChipNoiseState with the same values.
struct Phases {
  std::uint32_t before, increment;
  int syncEvery; // 0: no sync, so the unsynced phase is the phase itself
};

// Covers a zero increment, small and large increments, one case starting high with a large
// increment, and two cases with sync every 5 and every 3 samples.
const Phases phaseCases[] = {{0x07FFF0, 0, 0},       {0x07FFF0, 0x1234, 0},
                             {0x7F0000, 0x9ABCD, 0}, {0xFFFFF0, 0x5A3C71, 0},
                             {0x07FFF0, 0x9ABCD, 5}, {0x1000, 0x3C71D, 3}};
// Starting noise registers, including zero.
const std::uint32_t startRegisters[] = {0, 0x800000, 0x7FFFFF, 0x5A5A5A};
// A single sample, a short run of 13 and a full chunk.
const int counts[] = {1, 13, renderChunkLength};
} // namespace

TEST(ChipOscillatorRun, EveryKernelMatchesThePerSampleOscillator) {
  for (unsigned index = 0; index < 64; ++index)
    for (const auto &p : phaseCases)
      for (const auto start : startRegisters)
        for (const bool mixedBefore : {false, true})
          for (const int count : counts) {
            // For example, index 9 (1 + 8) turns on pulse and noise only.
            const bool pulse = index & 1, saw = index & 2, triangle = index & 4,
                       noise = index & 8, model6581 = index & 16,
                       ring = index & 32;
            std::array<std::uint32_t, renderChunkLength> phase{}, unsynced{},
                ringSource{};
            std::array<int, renderChunkLength> width{};
            std::uint32_t last = p.before, source = 0x7C0000;
            for (int i = 0; i < count; ++i) {
              // The unsynced phase steps from the previous phase; with sync it resets to 0 where i
              // % syncEvery == 2, e.g. samples 2, 5 and 8 for every 3, and the next sample steps
              // on from 0.
              unsynced[(size_t)i] = (last + p.increment) & accumulatorMask;
              last = phase[(size_t)i] =
                  (p.syncEvery > 0 && i % p.syncEvery == 2)
                      ? 0
                      : unsynced[(size_t)i];
              // The ring source steps on its own, and only its top bit, 0x800000, reaches the
              // reference as the ring input.
              ringSource[(size_t)i] = source =
                  (source + 0x2F1E3) & accumulatorMask;
              // Pulse widths vary over 0 to 4095 from sample to sample.
              width[(size_t)i] = (i * 977 + 100) % 4096;
            }

            std::array<float, renderChunkLength> expected{};
            ChipNoiseState reference{start, mixedBefore};
            for (int i = 0; i < count; ++i) {
              // Noise is clocked from the previous phase (p.before for the first sample) to this
              // sample's unsynced phase, only when noise is on.
              if (noise)
                clockNoiseLfsr(reference.noise,
                               i == 0 ? p.before : phase[(size_t)i - 1],
                               unsynced[(size_t)i]);
              expected[(size_t)i] = renderSidOscillator(
                  phase[(size_t)i], width[(size_t)i], reference.noise,
                  reference.mixed, pulse, saw, triangle, noise,
                  (ringSource[(size_t)i] & 0x800000u) != 0, ring, model6581);
            }

            // Without sync the phase array also serves as the unsynced one, since the two are
            // equal.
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
              // A steady run is one whose phase steps evenly by the increment, which sync resets
              // break, so that pairing is skipped.
              if (steady && p.syncEvery > 0)
                continue;
              run.steady = steady;
              run.increment = p.increment;
              // Forces the chosen vector path for this one kernel call.
              const ScopedVectorPath forced(path);
              std::array<float, renderChunkLength> samples{};
              // Fresh state from the reference's starting values, so each kernel is checked on its
              // own.
              ChipNoiseState state{start, mixedBefore};
              kernel(run, state, samples.data());
              SCOPED_TRACE(testing::Message()
                           << "kernel " << index << ", increment " << std::hex
                           << p.increment << ", sync every " << p.syncEvery
                           << ", register " << start << ", mixed "
                           << mixedBefore << std::dec << ", count " << count
                           << ", steady " << steady << ", path "
                           << (path == VectorPath::avx2 ? "avx2" : "sse2"));
              for (int i = 0; i < count; ++i)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(samples[(size_t)i]),
                          std::bit_cast<std::uint32_t>(expected[(size_t)i]))
                    << "sample " << i;
              ASSERT_EQ(state.noise, reference.noise);
              ASSERT_EQ(state.mixed, reference.mixed);
            }
          }
}

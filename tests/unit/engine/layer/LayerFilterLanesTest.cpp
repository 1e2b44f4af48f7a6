// The "Layer" voices' filters side by side: every lane gives what the voice's
// own filter gives sample by sample, bit for bit, in every width of both
// vector paths and for a voice alone, also for inputs that drive the soft clips into saturation, to the
// state limits, and for infinities and NaN.
#include "engine/layer/LayerFilterLanes.h"
#include "engine/layer/StateVariableFilter.h"
#include "engine/render/VectorPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace
{
constexpr int samples = LayerFilterLanesLayout::maxSamples;
constexpr int voices = LayerFilterLanesLayout::maxWidth;

// Inputs holds each voice's stereo input and per-sample filter flag. Coefficient and damping are
// held per filter type, 0..3, and shared by all voices.
struct Inputs
{
    float left[voices][samples], right[voices][samples];
    bool filtered[voices][samples];
    float coefficient[4][samples], damping[4][samples];
};

Inputs makeInputs (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> level (-2.0f, 2.0f), unit (0.0f, 1.0f);
    Inputs in {};
    for (int v = 0; v < voices; ++v)
        for (int i = 0; i < samples; ++i)
        {
            // Voices with v % 8 == 3 are scaled up 40 times to drive the soft clips into
            // saturation. Those with v % 8 == 5 are scaled down to near zero.
            const float scale = v % 8 == 3 ? 40.0f : (v % 8 == 5 ? 1.0e-3f : 1.0f); // saturating, near zero
            in.left[v][i] = level (random) * scale;
            in.right[v][i] = level (random) * scale;
            // For v % 8 == 6 every fifth sample (i % 5 == 2) is left unfiltered, so lanes that
            // skip samples are covered.
            in.filtered[v][i] = v % 8 == 6 ? i % 5 != 2 : true;
        }
    in.left[7][20] = in.left[23][30] = std::numeric_limits<float>::infinity();
    in.right[7][40] = in.right[17][10] = std::numeric_limits<float>::quiet_NaN();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < samples; ++i)
        {
            // Coefficients lie in 0.05..0.95 and damping in 0.1..1.9.
            in.coefficient[t][i] = 0.05f + 0.9f * unit (random);
            in.damping[t][i] = 0.1f + 1.8f * unit (random);
        }
    return in;
}

LayerFilterJob makeJob (const Inputs& in, bool saturate, std::initializer_list<int> types)
{
    LayerFilterJob job;
    job.count = samples;
    job.saturate = saturate;
    for (int t : types)
    {
        // The post-increment gives each listed type the next slot. Drive grows with the type
        // number: type 2 gets 1 + 0.7 * 2 = 2.4.
        const int c = job.typeCount++;
        job.types[c] = t;
        job.coefficient[c] = in.coefficient[t];
        job.damping[c] = in.damping[t];
        job.drive[c] = 1.0f + 0.7f * (float) t;
    }
    return job;
}

// One voice sample by sample, as the voice renderer filters it.
void filterAlone (const Inputs& in, const LayerFilterJob& job, int v, std::array<float, 4>& state, float* outLeft,
                  float* outRight)
{
    // All of the job's filter types run on one shared state array per voice, in list order. Their
    // driven outputs go through fastTanh4 and are averaged over typeCount: two types give the sum
    // divided by 2.
    for (int i = 0; i < samples; ++i)
    {
        if (! in.filtered[v][i])
            continue;
        std::array<float, 4> drivenLeft {}, drivenRight {};
        for (int c = 0; c < job.typeCount; ++c)
        {
            const auto y = processStateVariableFilterStereo (in.left[v][i], in.right[v][i], job.coefficient[c][i],
                                                             job.damping[c][i], state, job.types[c], job.saturate);
            drivenLeft[(size_t) c] = y.left * job.drive[c];
            drivenRight[(size_t) c] = y.right * job.drive[c];
        }
        const auto shapedLeft = fastTanh4 (drivenLeft), shapedRight = fastTanh4 (drivenRight);
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (size_t c = 0; c < (size_t) job.typeCount; ++c)
        {
            sumLeft += shapedLeft[c];
            sumRight += shapedRight[c];
        }
        outLeft[i] = sumLeft / (float) job.typeCount;
        outRight[i] = sumRight / (float) job.typeCount;
    }
}

enum class Kernel
{
    sse2,
    avx2,
    avx512
};

// Runs voices first..first+width-1 through the lanes; returns them per voice.
void filterSideBySide (const Inputs& in, const LayerFilterJob& job, Kernel kernel, int first, int width,
                       std::array<std::array<float, 4>, voices>& states, float (*outLeft)[samples],
                       float (*outRight)[samples])
{
    auto lanes = std::make_unique<LayerFilterLanes>();
    lanes->width = width;
    const int used = std::min (width, voices - first); // the lanes past the last voice stay silent
    for (int v = 0; v < used; ++v)
    {
        // Each lane is seeded with the voice's four state values in the order lowLeft, bandLeft,
        // lowRight, bandRight, the same order filterAlone's state array uses.
        lanes->lowLeft[v] = states[(size_t) (first + v)][0];
        lanes->bandLeft[v] = states[(size_t) (first + v)][1];
        lanes->lowRight[v] = states[(size_t) (first + v)][2];
        lanes->bandRight[v] = states[(size_t) (first + v)][3];
        for (int i = 0; i < samples; ++i)
        {
            const int at = i * width + v;
            lanes->left[at] = in.left[first + v][i];
            lanes->right[at] = in.right[first + v][i];
            // The filter flag becomes an all-ones or all-zero 32-bit mask per sample.
            lanes->filtered[at] = in.filtered[first + v][i] ? 0xFFFFFFFFu : 0u;
            // The 0.25 preset matches the one in the single-voice run, so samples that are skipped
            // compare equal too.
            lanes->dryLeft[at] = lanes->dryRight[at] = 0.25f;
        }
    }
    // A width of 1 always takes the single-voice function, whatever kernel is named.
    if (width == 1)
        filterOneLayerVoice (job, *lanes);
    else if (kernel == Kernel::avx512)
        ASSERT_TRUE (filterLayerLanesAvx512 (job, *lanes));
    else if (kernel == Kernel::avx2)
        filterLayerLanesAvx2 (job, *lanes);
    else
        filterLayerLanesSse2 (job, *lanes);
    for (int v = 0; v < used; ++v)
    {
        // States are written back per voice so that the final comparison covers the filter state
        // as well as the output.
        states[(size_t) (first + v)] = { lanes->lowLeft[v], lanes->bandLeft[v], lanes->lowRight[v], lanes->bandRight[v] };
        for (int i = 0; i < samples; ++i)
        {
            outLeft[first + v][i] = lanes->dryLeft[i * width + v];
            outRight[first + v][i] = lanes->dryRight[i * width + v];
        }
    }
}
} // namespace

TEST (LayerFilterLanes, EveryLaneMatchesTheVoicesOwnFilterBitForBit)
{
    // Kernels the processor lacks are skipped, not failed.
    const bool avx2 = processorHasAvx2(), avx512 = processorHasAvx512();
    if (! avx2)
        std::cout << "no AVX2 here: the four-lane kernel only\n";
    else if (! avx512)
        std::cout << "no AVX-512 here: its kernels are not tried\n";

    for (bool saturate : { true, false })
        for (auto types : { std::initializer_list<int> { 0, 1, 2, 3 }, { 2 }, { 1, 3 }, { 0, 2, 3 } })
        {
            SCOPED_TRACE (std::string (saturate ? "older" : "newer") + " chip, filter types: " + std::to_string (types.size()));
            // Each saturate mode uses its own seed, so the two modes get different input data.
            const auto in = makeInputs (saturate ? 7u : 11u);
            const auto job = makeJob (in, saturate, types);

            std::array<std::array<float, 4>, voices> aloneStates {};
            for (int v = 0; v < voices; ++v)
                aloneStates[(size_t) v] = { 0.1f * (float) v, -0.2f, 0.3f, 31.0f };
            const auto startStates = aloneStates;

            // Static storage keeps these large arrays off the stack. They are fully rewritten on
            // each pass.
            static float aloneLeft[voices][samples], aloneRight[voices][samples];
            for (int v = 0; v < voices; ++v)
            {
                // Unfiltered samples keep this 0.25, the same value the lanes' dry buffers start
                // with.
                for (int i = 0; i < samples; ++i)
                    aloneLeft[v][i] = aloneRight[v][i] = 0.25f;
                filterAlone (in, job, v, aloneStates[(size_t) v], aloneLeft[v], aloneRight[v]);
            }

            struct Path
            {
                Kernel kernel;
                int width;
            };
            for (const auto path : { Path { Kernel::sse2, 1 }, Path { Kernel::sse2, 4 }, Path { Kernel::sse2, 8 },
                                     Path { Kernel::avx2, 8 }, Path { Kernel::avx2, 16 }, Path { Kernel::avx2, 24 },
                                     Path { Kernel::avx512, 16 }, Path { Kernel::avx512, 24 } })
            {
                if ((path.kernel == Kernel::avx2 && ! avx2) || (path.kernel == Kernel::avx512 && ! avx512))
                    continue;
                const char* names[] = { "SSE2", "AVX2", "AVX-512" };
                SCOPED_TRACE (std::string (names[(int) path.kernel]) + ", lanes: " + std::to_string (path.width));
                // Every path starts from the same states as the single-voice run.
                auto states = startStates;
                static float left[voices][samples], right[voices][samples];
                // Voices are processed in groups of path.width, and the last group may be partly
                // empty.
                for (int first = 0; first < voices; first += path.width)
                    filterSideBySide (in, job, path.kernel, first, path.width, states, left, right);
                // The comparison is byte for byte, so it also checks NaN results and signed zeros
                // exactly.
                EXPECT_EQ (std::memcmp (aloneLeft, left, sizeof left), 0);
                EXPECT_EQ (std::memcmp (aloneRight, right, sizeof right), 0);
                EXPECT_EQ (std::memcmp (aloneStates.data(), states.data(), sizeof states), 0);
            }
        }
}

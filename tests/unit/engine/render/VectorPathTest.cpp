/*
 * Forces SSE2, then AVX2, and checks that the AVX2 request falls back to SSE2 when the processor
 * lacks it.
 */
#include "engine/render/VectorPath.h"

#include <gtest/gtest.h>

TEST (VectorPath, TheBaselineCanBeForcedAndAvx2OnlyWhereTheProcessorHasIt)
{
    const auto before = activeVectorPath();
    EXPECT_EQ (forceVectorPath (VectorPath::sse2), VectorPath::sse2);
    EXPECT_EQ (activeVectorPath(), VectorPath::sse2);
    EXPECT_EQ (forceVectorPath (VectorPath::avx2), processorHasAvx2() ? VectorPath::avx2 : VectorPath::sse2);
    // Restoring the saved path keeps later tests on the path they started with.
    forceVectorPath (before);
}

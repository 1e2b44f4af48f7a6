// Which of its two forms the C library takes for expf and sinf on x86-64.
#pragma once

// Where the C library says which form it takes (glibc on x86-64), the exp and
// sin runs follow it in lanes; elsewhere they call the library itself.
#if defined(__x86_64__) && defined(__GNUC__) && __has_include(<sys/platform/x86.h>)
 #define KORVELLE_LIBRARY_FORM_KNOWN 1
#endif

// True where the C library takes the fused (FMA) form of its float exp and
// sin on this processor, as the exp and sin runs then do; false where both
// take the plain form, or where the runs call the library itself.
bool libraryTakesFusedForm();

#if KORVELLE_LIBRARY_FORM_KNOWN
 #include <immintrin.h>

// Four values at a time through lanes4 where all four are below `limit` in
// magnitude (NaN is not), the rest through the library's own call.
template <typename Lanes4, typename Library>
[[gnu::always_inline]] inline void runInLibraryLanes (Lanes4 lanes4, Library library, float limit, const float* in,
                                                      float* out, int count)
{
    int t = 0;
    const __m128 signBit = _mm_set1_ps (-0.0f), limit4 = _mm_set1_ps (limit);
    for (; t + 4 <= count; t += 4)
    {
        const __m128 x = _mm_loadu_ps (in + t);
        if (_mm_movemask_ps (_mm_cmplt_ps (_mm_andnot_ps (signBit, x), limit4)) == 0xF)
        {
            _mm_storeu_ps (out + t, lanes4 (x));
            continue;
        }
        for (int i = t; i < t + 4; ++i)
            out[i] = library (in[i]);
    }
    for (; t < count; ++t)
        out[t] = library (in[t]);
}
#endif

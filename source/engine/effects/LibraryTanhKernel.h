// The lanes of std::tanh, written once for any vector width: `Ops` wraps one
// instruction set (the register type F, its integer twin I and the
// operations below). Every width takes the same float steps lane for lane,
// those of the C library's single-value code: tanh through expm1 of 2|x|,
// expm1 by reduction by ln 2 and a rational remainder, with the branch each
// lane would have taken.
//
// Include this only inside an anonymous namespace, after the intrinsics: its
// code then stays private to the file, which an AVX2 file needs (VectorPath.h).

// The lanes work out |x| below this (the expm1 reduction then needs at most
// 22 steps of ln 2); NaN and larger values go to std::tanh.
constexpr float tanhLaneLimit = 7.5f;

template <typename Ops>
[[gnu::always_inline]] inline typename Ops::F tanhSelect (typename Ops::F mask, typename Ops::F ifSet, typename Ops::F ifClear)
{
    return Ops::bor (Ops::band (mask, ifSet), Ops::bandnot (mask, ifClear));
}

// y with k added to its exponent (y normal, the result too).
template <typename Ops>
[[gnu::always_inline]] inline typename Ops::F tanhAddToExponent (typename Ops::F y, typename Ops::I k)
{
    return Ops::asF (Ops::iadd (Ops::asI (y), Ops::shiftToExponent (k)));
}

// The library's expm1 of x = ±2|v| for 0 < |v| < tanhLaneLimit, the sign
// negative exactly where `negative` is set: only the branches such arguments
// reach (no overflow, k never 1, 2 or above 22).
template <typename Ops>
[[gnu::always_inline]] inline typename Ops::F tanhExpm1OfDoubledMagnitude (typename Ops::F x, typename Ops::F magnitude,
                                                                          typename Ops::F negative)
{
    using F = typename Ops::F;
    using I = typename Ops::I;
    const F one = Ops::set (1.0f);
    const F half = Ops::set (0.5f);
    const F ln2Hi = Ops::bits (0x3f317180), ln2Lo = Ops::bits (0x3717f7d1);

    // k = 0 up to ln 2 / 2, ±1 up to 1.5 ln 2, else invln2 x ± 0.5 truncated.
    const F reduce = Ops::greater (magnitude, Ops::bits (0x3eb17218));
    const F oneStep = Ops::less (magnitude, Ops::bits (0x3f851592));
    const F signedHalf = tanhSelect<Ops> (negative, Ops::set (-0.5f), half);
    const I kFar = Ops::truncate (Ops::add (Ops::mul (Ops::bits (0x3fb8aa3b), x), signedHalf));
    const I kOne = Ops::ior (Ops::asI (negative), Ops::iset (1)); // -1 or 1
    const I kReduced = Ops::asI (tanhSelect<Ops> (oneStep, Ops::asF (kOne), Ops::asF (kFar)));
    const I k = Ops::iand (Ops::asI (reduce), kReduced);

    // With k = ±1 the products below are ±ln2Hi and ±ln2Lo exactly, and with
    // k = 0 the reduced value is x and c is 0, as the library has them.
    const F t = Ops::toFloat (k);
    const F hi = Ops::sub (x, Ops::mul (t, ln2Hi));
    const F lo = Ops::mul (t, ln2Lo);
    const F r = Ops::sub (hi, lo);
    const F c = Ops::sub (Ops::sub (hi, r), lo);

    const F hfx = Ops::mul (half, r);
    const F hxs = Ops::mul (r, hfx);
    F q = Ops::mul (hxs, Ops::bits (static_cast<int> (0xb457edbbu)));
    q = Ops::mul (hxs, Ops::add (Ops::bits (0x36867e54), q));
    q = Ops::mul (hxs, Ops::add (Ops::bits (static_cast<int> (0xb8a670cdu)), q));
    q = Ops::mul (hxs, Ops::add (Ops::bits (0x3ad00d01), q));
    q = Ops::mul (hxs, Ops::add (Ops::bits (static_cast<int> (0xbd088889u)), q));
    const F r1 = Ops::add (one, q);
    const F t3 = Ops::sub (Ops::set (3.0f), Ops::mul (r1, hfx));
    const F e = Ops::mul (hxs, Ops::div (Ops::sub (r1, t3), Ops::sub (Ops::set (6.0f), Ops::mul (r, t3))));

    const F unreduced = Ops::sub (r, Ops::sub (Ops::mul (r, e), hxs));
    const F ec = Ops::sub (Ops::sub (Ops::mul (r, Ops::sub (e, c)), c), hxs);
    const F minusOneStep = Ops::sub (Ops::mul (half, Ops::sub (r, ec)), half);
    // k of -2 or less: (1 - (ec - r)) 2^k - 1; k from 3 to 22: (1 - 2^-k - (ec - r)) 2^k.
    const F below = Ops::sub (tanhAddToExponent<Ops> (Ops::sub (one, Ops::sub (ec, r)), k), one);
    const F twoToMinusK = Ops::asF (Ops::shiftToExponent (Ops::isub (Ops::iset (127), k)));
    const F above = tanhAddToExponent<Ops> (Ops::sub (Ops::sub (one, twoToMinusK), Ops::sub (ec, r)), k);

    const F kIsMinusOne = Ops::asF (Ops::iequal (k, Ops::iset (-1)));
    const F kIsZero = Ops::asF (Ops::iequal (k, Ops::iset (0)));
    const F kNegative = Ops::asF (Ops::iless (k, Ops::iset (0)));
    F result = tanhSelect<Ops> (kNegative, tanhSelect<Ops> (kIsMinusOne, minusOneStep, below), above);
    result = tanhSelect<Ops> (kIsZero, unreduced, result);
    // Below 2^-25 the library returns x itself.
    return tanhSelect<Ops> (Ops::less (magnitude, Ops::bits (0x33000000)), x, result);
}

// std::tanh of each lane; every lane below tanhLaneLimit in magnitude.
template <typename Ops>
[[gnu::always_inline]] inline typename Ops::F tanhLanes (typename Ops::F v)
{
    using F = typename Ops::F;
    const F signBit = Ops::set (-0.0f);
    const F one = Ops::set (1.0f), two = Ops::set (2.0f);
    const F a = Ops::bandnot (signBit, v);
    // From 1 on: 1 - 2 / (expm1 (2|v|) + 2); below: -t / (t + 2) with t = expm1 (-2|v|).
    const F small = Ops::less (a, one);
    const F doubled = Ops::mul (two, a);
    const F x = Ops::bor (doubled, Ops::band (small, signBit));
    const F t = tanhExpm1OfDoubledMagnitude<Ops> (x, doubled, small);
    const F sum = Ops::add (t, two);
    const F z = tanhSelect<Ops> (small, Ops::div (Ops::bxor (t, signBit), sum), Ops::sub (one, Ops::div (two, sum)));
    const F signedZ = Ops::bxor (z, Ops::band (v, signBit));
    // Below 2^-55 (zeros included) the library gives v (1 + v).
    return tanhSelect<Ops> (Ops::less (a, Ops::bits (0x24000000)), Ops::mul (v, Ops::add (one, v)), signedZ);
}

// True where every lane is below tanhLaneLimit in magnitude (NaN is not).
template <typename Ops>
[[gnu::always_inline]] inline bool tanhLanesInRange (typename Ops::F v)
{
    return Ops::allSet (Ops::less (Ops::bandnot (Ops::set (-0.0f), v), Ops::set (tanhLaneLimit)));
}

// std::tanh over a run: Ops::width values at a time where all are in range,
// the rest through the library.
template <typename Ops>
[[gnu::always_inline]] inline void tanhRunInLanes (const float* in, float* out, int count)
{
    int t = 0;
    for (; t + Ops::width <= count; t += Ops::width)
    {
        const typename Ops::F v = Ops::load (in + t);
        if (tanhLanesInRange<Ops> (v))
        {
            Ops::store (out + t, tanhLanes<Ops> (v));
            continue;
        }
        for (int i = t; i < t + Ops::width; ++i)
            out[i] = std::tanh (in[i]);
    }
    for (; t < count; ++t)
        out[t] = std::tanh (in[t]);
}

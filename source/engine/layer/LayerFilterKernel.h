// The lane kernel of the "Layer" voices' filters, written once for any
// vector width. `Ops` wraps one instruction set: the register type R, its
// integer twin I, width, and the operations below; Grouped makes several
// registers act as one; an instruction set with a blend of lanes by a mask
// may give `blend (mask, whenSet, otherwise)`, one that compares into a mask
// `selectAtLeast`, one with a three-way bit operation `withSignOf`. Each lane does what the
// voice's own filter does sample by sample (StateVariableFilter.h, fastTanh),
// operation for operation and in the same order, so every width gives the
// same bits.
//
// Include this only inside an anonymous namespace, after the intrinsics,
// LayerFilterLanes.h and StateVariableFilter.h: its code then stays private to the file, which an AVX2
// file needs (VectorPath.h).

// G registers of `One` side by side as one wider register. A voice's states
// follow each other from sample to sample; with more voices at once the
// processor has independent chains to overlap. Inlined throughout so the
// registers never pass through memory.
template <typename One, int G>
struct Grouped
{
    struct R
    {
        typename One::R v[G];
    };
    struct I
    {
        typename One::I v[G];
    };
    static constexpr int width = One::width * G;

    template <typename F>
    [[gnu::always_inline]] static R each (F f)
    {
        R r;
        for (int g = 0; g < G; ++g)
            r.v[g] = f (g);
        return r;
    }
    [[gnu::always_inline]] static R set (float x) { return each ([&] (int) { return One::set (x); }); }
    [[gnu::always_inline]] static R zero() { return each ([] (int) { return One::zero(); }); }
    [[gnu::always_inline]] static R load (const float* p) { return each ([&] (int g) { return One::load (p + g * One::width); }); }
    [[gnu::always_inline]] static R loadMask (const std::uint32_t* p) { return each ([&] (int g) { return One::loadMask (p + g * One::width); }); }
    [[gnu::always_inline]] static void store (float* p, R x)
    {
        for (int g = 0; g < G; ++g)
            One::store (p + g * One::width, x.v[g]);
    }
    [[gnu::always_inline]] static bool any (R mask)
    {
        auto a = mask.v[0];
        for (int g = 1; g < G; ++g)
            a = One::orBits (a, mask.v[g]);
        return One::any (a);
    }
    [[gnu::always_inline]] static bool all (R mask)
    {
        auto a = mask.v[0];
        for (int g = 1; g < G; ++g)
            a = One::andBits (a, mask.v[g]);
        return One::all (a);
    }
    [[gnu::always_inline]] static R add (R a, R b) { return each ([&] (int g) { return One::add (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R sub (R a, R b) { return each ([&] (int g) { return One::sub (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R mul (R a, R b) { return each ([&] (int g) { return One::mul (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R div (R a, R b) { return each ([&] (int g) { return One::div (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R min (R a, R b) { return each ([&] (int g) { return One::min (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R less (R a, R b) { return each ([&] (int g) { return One::less (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R greaterOrEqual (R a, R b) { return each ([&] (int g) { return One::greaterOrEqual (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R andBits (R a, R b) { return each ([&] (int g) { return One::andBits (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R andNotBits (R a, R b) { return each ([&] (int g) { return One::andNotBits (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R orBits (R a, R b) { return each ([&] (int g) { return One::orBits (a.v[g], b.v[g]); }); }
    [[gnu::always_inline]] static R blend (R mask, R whenSet, R otherwise)
        requires requires (typename One::R x) { One::blend (x, x, x); }
    {
        return each ([&] (int g) { return One::blend (mask.v[g], whenSet.v[g], otherwise.v[g]); });
    }
    [[gnu::always_inline]] static R selectAtLeast (R a, R b, R whenSet, R otherwise)
        requires requires (typename One::R x) { One::selectAtLeast (x, x, x, x); }
    {
        return each ([&] (int g) { return One::selectAtLeast (a.v[g], b.v[g], whenSet.v[g], otherwise.v[g]); });
    }
    [[gnu::always_inline]] static R withSignOf (R magnitude, R x)
        requires requires (typename One::R y) { One::withSignOf (y, y); }
    {
        return each ([&] (int g) { return One::withSignOf (magnitude.v[g], x.v[g]); });
    }
    [[gnu::always_inline]] static I truncate (R x)
    {
        I k;
        for (int g = 0; g < G; ++g)
            k.v[g] = One::truncate (x.v[g]);
        return k;
    }
    [[gnu::always_inline]] static R toFloat (I k) { return each ([&] (int g) { return One::toFloat (k.v[g]); }); }
    [[gnu::always_inline]] static R powerOfTwo (I k) { return each ([&] (int g) { return One::powerOfTwo (k.v[g]); }); }
};

template <typename Ops>
struct LayerFilterKernel
{
    using R = typename Ops::R;

    // Every lane of a mask has all bits set or none, so a blend (one
    // instruction where the set has it) gives the same bits as the masks.
    [[gnu::always_inline]] static R select (R mask, R whenSet, R otherwise)
    {
        if constexpr (requires { Ops::blend (mask, whenSet, otherwise); })
            return Ops::blend (mask, whenSet, otherwise);
        else
            return Ops::orBits (Ops::andBits (mask, whenSet), Ops::andNotBits (mask, otherwise));
    }

    // a >= b ? whenSet : otherwise, lane by lane.
    [[gnu::always_inline]] static R selectAtLeast (R a, R b, R whenSet, R otherwise)
    {
        if constexpr (requires { Ops::selectAtLeast (a, b, whenSet, otherwise); })
            return Ops::selectAtLeast (a, b, whenSet, otherwise);
        else
            return select (Ops::greaterOrEqual (a, b), whenSet, otherwise);
    }

    // The magnitude with the sign bit of x set in it.
    [[gnu::always_inline]] static R withSignOf (R magnitude, R x)
    {
        if constexpr (requires { Ops::withSignOf (magnitude, x); })
            return Ops::withSignOf (magnitude, x);
        else
            return Ops::orBits (magnitude, Ops::andBits (x, Ops::set (-0.0f)));
    }

    // fastTanh lane by lane.
    [[gnu::always_inline]] static R tanh (R x)
    {
        const R signBit = Ops::set (-0.0f);
        const R a = Ops::andNotBits (signBit, x);

        const R x2 = Ops::mul (x, x);
        R q = Ops::add (Ops::set (2.0f / 15.0f), Ops::mul (x2, Ops::set (-17.0f / 315.0f)));
        q = Ops::add (Ops::set (-1.0f / 3.0f), Ops::mul (x2, q));
        q = Ops::add (Ops::set (1.0f), Ops::mul (x2, q));
        const R small = Ops::mul (x, q);

        // Lanes of 9 or more (infinity, and NaN, which takes the small result)
        // are computed at 9 and then set to 1.
        const R m = Ops::min (a, Ops::set (9.0f));
        const R y = Ops::mul (Ops::set (2.0f), m);
        // Doubling is exact, so m times twice the constant rounds the same
        // product as y times it, one multiply sooner on the states' chain.
        const auto k = Ops::truncate (Ops::add (Ops::mul (m, Ops::set (2.0f * 1.44269504f)), Ops::set (0.5f)));
        const R kf = Ops::toFloat (k);
        const R r = Ops::sub (Ops::sub (y, Ops::mul (kf, Ops::set (0.693145752f))), Ops::mul (kf, Ops::set (1.42860677e-6f)));
        R p = Ops::set (1.0f / 720.0f);
        p = Ops::add (Ops::mul (p, r), Ops::set (1.0f / 120.0f));
        p = Ops::add (Ops::mul (p, r), Ops::set (1.0f / 24.0f));
        p = Ops::add (Ops::mul (p, r), Ops::set (1.0f / 6.0f));
        p = Ops::add (Ops::mul (p, r), Ops::set (0.5f));
        p = Ops::add (Ops::mul (p, r), Ops::set (1.0f));
        p = Ops::add (Ops::mul (p, r), Ops::set (1.0f));
        const R scale = Ops::powerOfTwo (k);
        const R magnitude = Ops::sub (Ops::set (1.0f), Ops::div (Ops::set (2.0f), Ops::add (Ops::mul (p, scale), Ops::set (1.0f))));
        const R large = withSignOf (selectAtLeast (a, Ops::set (9.0f), Ops::set (1.0f), magnitude), x);
        return selectAtLeast (a, Ops::set (0.125f), large, small);
    }

    // clampState: below -32 gives -32, above 32 gives 32, NaN stays.
    [[gnu::always_inline]] static R clampState (R x)
    {
        using StateVariableFilterDetail::stateLimit;
        const R upper = Ops::min (Ops::set (stateLimit), x); // x unless 32 < x, as std::min (x, 32)
        return select (Ops::less (x, Ops::set (-stateLimit)), Ops::set (-stateLimit), upper);
    }

    [[gnu::always_inline]] static R output (int mode, R high, R low, R band)
    {
        return StateVariableFilterDetail::selectFilterOutput (mode, high, low, band,
                                                              [] (R a, R b) { return Ops::add (a, b); });
    }

    // One channel's lanes: sample i of every lane at i * width.
    struct ChannelRows
    {
        const float* in;
        const std::uint32_t* filteredRows;
        float* dryRows;
        float* lowState;
        float* bandState;

        [[gnu::always_inline]] R input (int i) const { return Ops::load (in + i * Ops::width); }
        [[gnu::always_inline]] R filtered (int i) const { return Ops::loadMask (filteredRows + i * Ops::width); }
        [[gnu::always_inline]] R dry (int i) const { return Ops::load (dryRows + i * Ops::width); }
        [[gnu::always_inline]] void storeDry (int i, R x) const { Ops::store (dryRows + i * Ops::width, x); }
        [[gnu::always_inline]] R low() const { return Ops::load (lowState); }
        [[gnu::always_inline]] R band() const { return Ops::load (bandState); }
        [[gnu::always_inline]] void storeStates (R low, R band) const
        {
            Ops::store (lowState, low);
            Ops::store (bandState, band);
        }
    };

    // The two channels' filters share nothing but their settings: one
    // channel through the chunk, then the other, keeps each channel's states,
    // inputs and sums in registers.
    static void run (const LayerFilterJob& job, LayerFilterLanes& lanes)
    {
        runRows (job, ChannelRows { lanes.left, lanes.filtered, lanes.dryLeft, lanes.lowLeft, lanes.bandLeft });
        runRows (job, ChannelRows { lanes.right, lanes.filtered, lanes.dryRight, lanes.lowRight, lanes.bandRight });
    }

    // `Rows` says where each lane's input, `filtered` flag, dry output and
    // states are (ChannelRows is one channel).
    template <typename Rows>
    static void runRows (const LayerFilterJob& job, const Rows& rows)
    {
        R low = rows.low(), band = rows.band();
        // A mean of 1, 2 or 4 outputs is the same multiplied by the exact
        // reciprocal: both round the same quotient.
        const bool exactReciprocal = job.typeCount != 3;
        const R types = Ops::set ((float) job.typeCount), reciprocal = Ops::set (1.0f / (float) job.typeCount);

        for (int i = 0; i < job.count; ++i)
        {
            const R filtered = rows.filtered (i);
            if (! Ops::any (filtered))
                continue;
            const bool everyLane = Ops::all (filtered);

            const R x = rows.input (i);
            R sum = Ops::zero();

            for (int c = 0; c < job.typeCount; ++c)
            {
                const R coefficient = Ops::set (job.coefficient[c][i]);
                const R damping = Ops::set (job.damping[c][i]);

                const R high = Ops::sub (Ops::sub (x, low), Ops::mul (band, damping));
                const R nextBand = Ops::add (Ops::mul (high, coefficient), band);
                const R nextLow = Ops::add (Ops::mul (nextBand, coefficient), low);

                R newLow, newBand;
                if (job.saturate)
                {
                    // Within -0.99..0.99 (or NaN): the state limits leave them.
                    const R in = Ops::set (1.01f), out = Ops::set (0.99f);
                    newLow = Ops::mul (tanh (Ops::mul (nextLow, in)), out);
                    newBand = Ops::mul (tanh (Ops::mul (nextBand, in)), out);
                }
                else
                {
                    const R leak = Ops::set (0.9985f);
                    newLow = clampState (Ops::mul (nextLow, leak));
                    newBand = clampState (Ops::mul (nextBand, leak));
                }

                const int mode = job.types[c];
                const R drive = Ops::set (job.drive[c]);
                sum = Ops::add (sum, tanh (Ops::mul (output (mode, high, newLow, newBand), drive)));

                low = everyLane ? newLow : select (filtered, newLow, low);
                band = everyLane ? newBand : select (filtered, newBand, band);
            }

            const R mean = exactReciprocal ? Ops::mul (sum, reciprocal) : Ops::div (sum, types);
            rows.storeDry (i, everyLane ? mean : select (filtered, mean, rows.dry (i)));
        }

        rows.storeStates (low, band);
    }
};

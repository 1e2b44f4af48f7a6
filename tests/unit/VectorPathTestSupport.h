// Runs a test scope on one vector path and gives the engine back the path
// it had. Where the processor lacks AVX2, asking for it runs the baseline.
#pragma once

#include "engine/render/VectorPath.h"

class ScopedVectorPath
{
public:
    explicit ScopedVectorPath (VectorPath wanted) : before (activeVectorPath()) { forceVectorPath (wanted); }
    ~ScopedVectorPath() { forceVectorPath (before); }
    ScopedVectorPath (const ScopedVectorPath&) = delete;
    ScopedVectorPath& operator= (const ScopedVectorPath&) = delete;

private:
    VectorPath before;
};

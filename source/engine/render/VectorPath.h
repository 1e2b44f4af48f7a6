// Which vector instruction set the engine's hot loops run on. SSE2 is the
// baseline every x86-64 processor has; kernels for AVX2 live in files of their
// own (named *Avx2.cpp and built with -mavx2) and run only where the processor
// has it. Both paths give the same bits.
//
// An AVX2 file must not define code the linker could share with the rest of
// the program (inline functions or templates that are not inlined): the linker
// keeps one copy, and it could be the AVX2 one. Its kernels stay in an
// anonymous namespace behind plain entry functions; a test checks the objects.
#pragma once

enum class VectorPath
{
    sse2,
    avx2
};

bool processorHasAvx2() noexcept;
// AVX-512F, with the operating system keeping its registers. Kernels that
// use it (files named *Avx512.cpp) run on the AVX2 path where the processor
// has it, and give the same bits.
bool processorHasAvx512() noexcept;

// The path the engine takes: AVX2 where the processor has it, unless the
// environment held KORVELLE_VECTOR_PATH=sse2 when the program started.
VectorPath activeVectorPath() noexcept;

// For tests: take `wanted` from now on (AVX2 only where the processor has it).
// Returns the path now active.
VectorPath forceVectorPath (VectorPath wanted) noexcept;

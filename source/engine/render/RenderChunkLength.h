// The render loop's chunk length on its own, so that the vector kernels'
// files (built for other instruction sets, see VectorPath.h) can size their
// buffers from it without taking in the rest of the engine. Every buffer
// that holds a chunk is sized from it, or checked against it where it is
// declared.
#pragma once

// A build may render in chunks of another length (a test does, so that a
// buffer sized for 256 samples shows up): a multiple of eight, as the kernels
// take up to eight samples at a time.
#ifndef KORVELLE_RENDER_CHUNK_LENGTH
#define KORVELLE_RENDER_CHUNK_LENGTH 256
#endif

// The render loop's chunk: modulators and voices for this many samples, then
// the global filter and output stages.
constexpr int renderChunkLength = KORVELLE_RENDER_CHUNK_LENGTH;
static_assert (renderChunkLength >= 8 && renderChunkLength % 8 == 0, "whole groups of eight samples");

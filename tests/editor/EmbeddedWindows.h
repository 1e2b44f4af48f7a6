// The native windows that other processes' windows are embedded in, as the
// X server sees them.
#pragma once

namespace virtual_display
{
// Whether `topLevel` holds embedded windows (those two levels below it: the
// embedder's own window's children) and every one of them is mapped, whether
// or not it is on screen yet. Read over a connection of its own, so that no
// event of the program's connection is taken or handled meanwhile.
bool embeddedWindowsAreMapped (unsigned long topLevel);
}

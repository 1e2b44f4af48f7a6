// Fresh memory for a whole document in huge pages where the system has them.
#pragma once

#include <cstddef>

// Advice only: each fresh 4 KiB page costs a page fault, and 16 MiB of them
// took 0.1 to 0.2 s of CPU on a busy virtual machine, more than parsing most
// documents that size; in 2 MiB pages, a tenth of that.
void preferHugePages (void* data, size_t sizeInBytes);

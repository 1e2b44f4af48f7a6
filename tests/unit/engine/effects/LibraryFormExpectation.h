// The exp and sin tests run once as the C library picks its form on this
// processor and once with its fused form switched off by its tunables, the
// form they expect then named in KORVELLE_EXPECTED_LIBRARY_FORM.
#pragma once

#include "engine/effects/LibraryForm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

inline void expectTheFormTheTestAsksFor()
{
    if (const char* expected = std::getenv ("KORVELLE_EXPECTED_LIBRARY_FORM"))
    {
        ASSERT_EQ (libraryTakesFusedForm(), std::string_view (expected) == "fused");
    }
}

// The C library's expf and sinf on x86-64 pick one of two forms when the
// program starts: the fused form, whose double steps fuse their multiplies
// and adds, where both FMA and AVX2 are active, the plain form otherwise. It
// goes by the features the C library counts as active (its tunables can
// switch either off), so this asks the C library, not the processor.
#include "engine/effects/LibraryForm.h"

#if KORVELLE_LIBRARY_FORM_KNOWN
 #include <sys/platform/x86.h>

namespace
{
const bool fusedForm = CPU_FEATURE_ACTIVE (FMA) && CPU_FEATURE_ACTIVE (AVX2);
}

bool libraryTakesFusedForm()
{
    return fusedForm;
}
#else
bool libraryTakesFusedForm()
{
    return false;
}
#endif

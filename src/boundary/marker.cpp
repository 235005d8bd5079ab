#include "kestrovane.h"

// Lets a host confirm, by name, that the module it loaded is this library.
extern "C" int32_t TOLVENARK_ZENT_INTERNAL_Kestrovane(void) noexcept { return 1; }

#pragma once
// Overwriting secrets (keys, key texts) so that no copy outlives its use.
#include <cstddef>

// Sets n bytes at p to zero through volatile stores the optimiser cannot drop.
void SecureWipe(void* p, size_t n);

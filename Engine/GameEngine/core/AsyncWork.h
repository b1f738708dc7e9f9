#pragma once
// The one-byte token block that asynchronous requests share (made at start-up, freed at
// shutdown); its address is the token.

namespace AsyncWork {

// Allocates the token once; later calls keep it. False when it could not be allocated.
bool CreateToken();
// Frees the token; GetToken is null again.
void DestroyToken();
// The token, or null outside CreateToken / DestroyToken.
void* GetToken();

} // namespace AsyncWork

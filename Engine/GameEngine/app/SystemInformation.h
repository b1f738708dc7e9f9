#pragma once
// The machine texts the engine records as usage information, and the text of the last
// system error. Each fills a buffer the caller has zeroed; a failure leaves it as it was,
// so the caller sees an empty text.
#include <cstddef>

constexpr size_t kSystemTextBytes = 512;
constexpr size_t kOsTextBytes = 256;

// The processor's name into buffer (at least kSystemTextBytes bytes); false when the
// system does not report one.
bool GetProcessorNameText(char* buffer);
// The video card's text into buffer (size bytes, terminator included); false when the
// system has none to give.
bool GetVideoCardText(char* buffer, size_t size);
// The operating-system text, e.g. "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-13-amd64",
// into buffer (kOsTextBytes bytes); false when even the kernel release is unknown.
bool GetOsVersionText(char* buffer);
// The calling thread's last system error as text, in a 512-byte buffer of that thread
// which its next call overwrites.
const char* FormatLastWindowsError();

// Copies text into buffer of size bytes, cut so that it always ends with a zero byte.
void CopyTextBounded(char* buffer, size_t size, const char* text);

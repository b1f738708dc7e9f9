#pragma once
// The development switch GAMEENGINE_CAPTURE=<frame>:<path>: after drawing that frame (the
// first drawn frame is 1), before presenting it, the program writes the back buffer to path
// as a binary PPM (P6, 8 bits a channel, top row first). The program picture tests compare
// it with their reference pictures (docs/engine-lifecycle.md).
#include <cstdint>
#include <string>

struct FrameCaptureSwitch {
    int64_t frame = 0; // 0: no capture
    std::string path;
};

// "<frame>:<path>" with a positive decimal frame and a non-empty path; anything else (or
// null) is no capture.
FrameCaptureSwitch ParseFrameCaptureSwitch(const char* text);

// Installs the switch for this run (frame 0 turns capturing off).
void SetFrameCapture(const FrameCaptureSwitch& capture);
// Called once per drawn frame, after the scenes are drawn and before the present: counts
// the frame and writes the back buffer when it is the one asked for. False only when that
// write failed (one line on standard error says why).
bool CaptureDrawnFrame();

// The PPM bytes of a back-buffer read-back (rows of pitch bytes, each pixel B, G, R, X).
std::string MakeFramePpm(const uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height);

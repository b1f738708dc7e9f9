#pragma once
// Stored key data written out bit by bit from the formats, not by the test encoders: a
// key-time stream, and a bit-packed Vector3 track with its own times. Bits are numbered
// from bit 0 of byte 0, least significant first; each field's low bit comes first.
#include <cstdint>
#include <vector>

namespace handkeys {

// Six key times, 0, 0.5, 1.5, 3, 4.5 and 6, in three blocks (byte count 9, then 66 bits):
//   0-2   step-width field width 2      3-5   key-count field width 2 (stored 1)
//   6-9   range code width 0            10-12 range index 7: each block stores a float
//   13    block 1: signed; step width 0 (14-15); 1 key (16-17): -1/30 plus the reset step 1/30 = 0
//   18    block 2: unsigned; step width 2 (19-20); 3 keys (21-22); range 1.5 as a float (23-54);
//         codes 1, 2, 3 (55-60): steps 0.5, 1.0, 1.5
//   61    block 3: signed; step width 0 (62-63); 2 keys (64-65): the step 1.5 goes on
inline const std::vector<uint8_t> kSixKeyTimes = {9, 0x0A, 0x3C, 0x71, 0x00, 0x00, 0xE0, 0x9F, 0x3C, 0x02};
inline const std::vector<float> kSixKeyTimesDecoded = {0.0f, 0.5f, 1.5f, 3.0f, 4.5f, 6.0f};

// A Vector3 track of three knot keys, (1.5, -0.5, 0), (3, -1, 0.5) and (4.5, -1.5, -0.5) at
// 0, 1 and 2 s. Value bits (byte count 8, then 63 bits):
//   0-13  3 keys                        14-22 x, y and z width fields 2 bits each
//   23-26 range code width 0            27-30 range index 6: range 1.5
//   31-33 block length field 2 bits (stored 1)   34-35 tangent code 1 (knot)   36 no per-block code
//   37    block 1: replace; widths x 2, y 2, z 0 (38-43); 1 key (44-45); codes x 3, y 1 (46-49):
//         step (1.5, -0.5, 0)
//   50    block 2: accumulate; widths 0, 0, 2 (51-56); 2 keys (57-58); z codes 2, 0 (59-62):
//         steps +0.5 then -1.5 in z
// Times (byte count 3, then 23 bits): step width field 1, key-count field 2 bits, range
// code width 0, range index 5 (1.0); block 1 signed, width 0, 1 key (key 0 at 0); block 2
// unsigned, width 1, 2 keys, codes 1 and 1 (steps of 1).
inline const std::vector<uint8_t> kVectorTrack = {8,    0x03, 0x80, 0x24, 0xB0, 0x84, 0xD2,
                                                  0x05, 0x15, 3,    0x09, 0xB4, 0x74};

} // namespace handkeys

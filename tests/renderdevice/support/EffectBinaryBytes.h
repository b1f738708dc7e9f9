#pragma once
// A stored Direct3D effect-binary entry written by hand from the entry's member table: one
// pass with vertex and fragment code, parameters, a state block and fragment offsets. The
// effect tests read it back member by member; the fuzz harness seeds with it.
#include "meta/support/ByteBuilder.h"

namespace effecttest {

inline ByteBuilder Direct3DEffectEntryBytes() {
    ByteBuilder pass;
    pass.Block(ByteBuilder().U32(4).Chars("VSVS"));
    pass.Block(ByteBuilder().U32(6).Chars("PSPSPS"));
    pass.Block(ByteBuilder().U32(0x13));
    pass.Block(ByteBuilder().U32(2).U32(36).U32(0).U32(158).U32(4));
    pass.Block(ByteBuilder().U32(1).U32(64).U32(0));
    pass.Block(ByteBuilder().U32(1).U32(110).U32(0).U32(2).U32(5));
    pass.Block(ByteBuilder().Block(ByteBuilder().U32(0x11).U32(0x22).U32(0x33)));
    pass.Block(ByteBuilder().Block(ByteBuilder().U32(0xFF).U32(0).U32(0)));
    pass.Block(ByteBuilder().Block(ByteBuilder().U32(0).U32(0x10).U32(0).U32(0).U32(0x40000000).U32(0)));
    pass.Block(ByteBuilder().U32(2).U32(7).U32(9));                 // mFragmentOffsets
    pass.U32(0x13);                                                 // mNeededInterface
    ByteBuilder cg;
    cg.Block(ByteBuilder().U32(2).U32(0x40));                       // the base: platform (PC), variance
    cg.Block(ByteBuilder().U32(1).Bytes(pass.Get()));               // mPasses
    cg.Block(ByteBuilder().U32(1).U32(64).Block(ByteBuilder().U32(0x111)).Block(ByteBuilder().U32(0x100))); // mSamplerState
    cg.Block(ByteBuilder().Block(ByteBuilder().U32(0).U32(0x10).U32(1).U32(0).U32(0x40000000).U32(0)));    // mParameters
    return ByteBuilder().Block(ByteBuilder().Sym("K3EffectBinaryDataHlsl_D3D").Block(cg)); // base Cg in its block
}

} // namespace effecttest

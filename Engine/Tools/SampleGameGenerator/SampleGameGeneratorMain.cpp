// Writes the sample game's data into the folder named on the command line. The engine
// stores animations without values, so this program alone brings the animation encoder of
// the tests to store the sample's animated values.
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "anim/KeyframedValue.h"
#include "anim/support/AnimEncoder.h"
#include "meta/MetaClass.h"

namespace {

std::vector<uint8_t> EncodeSampleAnimation(const char* name, float length, const char* key,
                                           const std::vector<std::pair<float, float>>& samples) {
    KeyframedValue<float> keys;
    for (const auto& [time, value] : samples) keys.AddSample(time, value, eTangentKnot);
    MetaClassDescription* desc = GetMetaClassDescription<KeyframedValue<float>>();
    anmenc::Header header;
    header.name = Symbol(name);
    header.length = length;
    // Class 5 with the run-time property flag: the curve drives the agent's key.
    return anmenc::EncodeAnimation(header, {{desc, anmenc::StoredFormOf(&keys, desc), {}, 0x05080000u, Symbol(key)}});
}

} // namespace

int main(int argc, char** argv) { return RunSampleGameGenerator(argc, argv, &EncodeSampleAnimation); }

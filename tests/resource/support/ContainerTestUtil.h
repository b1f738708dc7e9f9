#pragma once
// Shared steps of the container tests: the three forms, the payloads of the round trip,
// and reading a stream back.
#include <random>
#include <string>
#include <vector>

#include "stream/DataStream.h"
#include "resource/support/ContainerBytes.h"

struct ContainerForm {
    const char* mName;
    bool mCompress;
    bool mEncipher;
};
inline const ContainerForm kContainerForms[] = {
    {"QMCN", false, false},
    {"QMCZ", true, false},
    {"QMCE", true, true},
};

struct NamedPayload {
    std::string mName;
    Bytes mBytes;
};
std::vector<NamedPayload> RoundTripPayloads();

// The decoded bytes a container of payload shows: the payload itself for QMCN; n * W
// bytes, the payload then zeros, for the chunked forms.
Bytes DecodedImage(const Bytes& payload, const ContainerForm& form, uint32_t window);

// size bytes at offset; *ok receives the read's result.
Bytes ReadRange(DataStream& stream, uint64_t offset, uint32_t size, bool* ok = nullptr);
uint64_t SizeOf(DataStream& stream);

// Reads random ranges from seed and compares them with image; the count of mismatches.
int CheckRandomReads(DataStream& stream, const Bytes& image, uint32_t seed, int reads);

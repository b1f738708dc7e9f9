#pragma once
// Vertex data in a stored layout turned into the layout the device takes: every component
// type the device cannot read (RenderDevice::GetVertexComponentSupport) becomes the type it
// names, later components move to make room, and each element is decoded to a float and
// encoded again. The per-type decode and encode live here too, for the buffers' readers.
#include <cstdint>

#include "renderdevice/K3VertexBuffer.h"

using VertexComponentSlots = SArray<K3VertexComponent, K3VertexBuffer::kComponentSlots>;

// Bytes of a component of count elements (64-bit: a stored count cannot overflow it); 0 for
// eVTypeNone and for a type without a size.
uint64_t VertexComponentBytes(int32_t type, uint32_t count);
// Whether type is one of eVTypeFloat .. eVTypeU16.
bool IsKnownVertexComponentType(int32_t type);
// Values a component decodes to and encodes from: its count; at most 3 for the packed type.
uint32_t VertexComponentValueCount(int32_t type, uint32_t count);

// Decodes the component at src into out (VertexComponentValueCount floats).
void DecodeVertexComponent(int32_t type, uint32_t count, const uint8_t* src, float* out);
// Encodes values into the component at dst. Each normalised or packed element is divided by
// its divisor (null: 1) before it is clamped; whole-number types round to the nearest and
// saturate at the type's range. NaN encodes as 0.
void EncodeVertexComponent(int32_t type, uint32_t count, const float* values, const float* divisors, uint8_t* dst);

// Every present slot of a stored layout lies inside the vertex (offset + size <= vertSize)
// and has a known type; false otherwise.
bool IsVertexLayoutInside(const VertexComponentSlots& components, int32_t vertSize);

// The device layout of a stored one: each present slot of type t takes support(t); every
// component stored after it moves by the change of its size (each rounded up to 4 bytes), and
// so does the vertex size. False (out untouched) for a layout that is not inside its vertex
// or a device size beyond 32 bits. changed tells whether any slot or the size differs.
struct DeviceVertexLayout {
    VertexComponentSlots mComponents;
    int32_t mVertSize = 0;
    bool mbChanged = false;
};
bool BuildDeviceVertexLayout(const VertexComponentSlots& stored, int32_t storedVertSize,
                             uint32_t (*support)(uint32_t type), DeviceVertexLayout& out);

// Fills numVerts vertices of the device layout at dst from the stored vertices at src: a slot
// of the same type in both is copied, any other is decoded and encoded with one divisor per
// element that starts at 1 and grows to the largest magnitude decoded so far (so later
// vertices keep their proportions). Refuses (false, nothing written) layouts that are not
// inside their vertex sizes or whose slots disagree on being present.
bool ConvertVertices(uint8_t* dst, const VertexComponentSlots& dstComponents, int32_t dstVertSize, const uint8_t* src,
                     const VertexComponentSlots& srcComponents, int32_t srcVertSize, uint32_t numVerts);

#pragma once
// Process-wide 32-bit object ids. Objects whose identity goes into a render sort key or a
// parameter-block hash (textures, cameras, agents, lights, effects, parameter blocks) take
// one at construction instead of using their address, so the same input sorts and hashes
// alike on every run. Ids count up from 1 and are never handed out twice in a run (0 means
// "no object"); any thread may take one. See docs/object-ids.md.
#include <cstdint>

// The next id: 1, 2, 3, ... in the order of the calls.
uint32_t NewObjectId();

// An object's id as a member: a copy is a new object and takes a fresh id; assignment keeps
// the target's id.
class ObjectId {
public:
    ObjectId() : mValue(NewObjectId()) {}
    ObjectId(const ObjectId&) : mValue(NewObjectId()) {}
    ObjectId& operator=(const ObjectId&) { return *this; }

    uint32_t Get() const { return mValue; }
    operator uint32_t() const { return mValue; }

private:
    uint32_t mValue;
};

#include "movement/Path.h"

PathSegment::PathSegment(const Vector3& start, const Vector3& end, int32_t tri)
    : mTri(tri), mLength((end - start).Length()), mStart(start), mEnd(end) {}

Vector3 PathSegment::GetPointAtDistance(float d) const {
    float t = d / mLength;
    if (!(t >= 0.0f)) t = 0.0f;
    if (t - 1.0f >= 0.0f) t = 1.0f;
    return mStart + (mEnd - mStart) * t;
}

Path::~Path() { Clear(); }

void Path::Clear() {
    mTriangles.clear();
    mSegments.DeleteAll();
}

void Path::PushFront(PathBase* segment) { mSegments.PushFront(segment); }

float Path::GetLength() const {
    float length = 0.0f;
    for (PathBase* s = mSegments.GetHead(); s; s = Next(s)) length += s->GetLength();
    return length;
}

Vector3 Path::GetPointAtDistance(float d) const {
    for (PathBase* s = mSegments.GetHead(); s; s = Next(s)) {
        const float length = s->GetLength();
        if (!(length < d)) return s->GetPointAtDistance(d);
        d -= length;
    }
    return mSegments.GetTail() ? mSegments.GetTail()->GetEnd() : Vector3::Zero;
}

bool Path::ReachesDestination() const { return DistanceSquared(mActualGoal, mRequestedGoal) <= 0.01f * 0.01f; }

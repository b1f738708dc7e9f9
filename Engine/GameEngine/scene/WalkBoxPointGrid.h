#pragma once
// The first of a list of points within reach of a query point, without scanning the list:
// a grid of cells wider than the reach, so a match lies in one of the 27 cells around the
// query. Walk boxes merge vertices and directions with it. Points that are not finite are
// never inserted (nothing is within reach of them), and a repeat of an inserted point is
// skipped (the earlier one always matches first). Main thread only.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/Vector.h"

class WalkBoxPointGrid {
public:
    // cellSize must exceed the largest distance a match may have.
    explicit WalkBoxPointGrid(double cellSize) : mCellSize(cellSize) {}

    // Adds a point; indices must be inserted in increasing order.
    void Insert(int32_t index, const Vector3& p);
    // The lowest inserted index near p for which matches(index) holds, -1 when none.
    int32_t FindFirst(const Vector3& p, const std::function<bool(int32_t)>& matches) const;

private:
    int64_t Cell(float c) const;
    static uint64_t Key(int64_t x, int64_t y, int64_t z);

    double mCellSize;
    std::unordered_map<uint64_t, std::vector<int32_t>> mCells;
    std::unordered_map<uint64_t, std::vector<std::pair<Vector3, int32_t>>> mExact;
};

#include "scene/WalkBoxPointGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool PointGridFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

int64_t WalkBoxPointGrid::Cell(float c) const {
    return int64_t(std::clamp(std::floor(double(c) / mCellSize), -1e12, 1e12));
}

uint64_t WalkBoxPointGrid::Key(int64_t x, int64_t y, int64_t z) {
    return (uint64_t(x) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(y) * 0xC2B2AE3D27D4EB4Full) ^
           (uint64_t(z) * 0x165667B19E3779F9ull);
}

void WalkBoxPointGrid::Insert(int32_t index, const Vector3& p) {
    if (!PointGridFinite(p)) return;
    uint32_t bits[3];
    std::memcpy(&bits[0], &p.x, 4);
    std::memcpy(&bits[1], &p.y, 4);
    std::memcpy(&bits[2], &p.z, 4);
    auto& same = mExact[(uint64_t(bits[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(bits[1]) << 21) ^ bits[2]];
    for (const auto& [point, earlier] : same)
        if (point == p) return;
    same.emplace_back(p, index);
    mCells[Key(Cell(p.x), Cell(p.y), Cell(p.z))].push_back(index);
}

int32_t WalkBoxPointGrid::FindFirst(const Vector3& p, const std::function<bool(int32_t)>& matches) const {
    if (!PointGridFinite(p)) return -1;
    int32_t best = -1;
    const int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
    for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dz = -1; dz <= 1; ++dz) {
                auto it = mCells.find(Key(cx + dx, cy + dy, cz + dz));
                if (it == mCells.end()) continue;
                // A cell's indices rise: its first match is its lowest.
                for (int32_t i : it->second) {
                    if (best >= 0 && i > best) break;
                    if (matches(i)) {
                        best = i;
                        break;
                    }
                }
            }
    return best;
}

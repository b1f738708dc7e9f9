#include "core/SymbolNames.h"

#include <array>
#include <atomic>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

// The table only grows, so its entries and texts come from an arena of their own rather
// than the general heap: names made while a scene builds would otherwise sit among the
// scene's blocks and outlive them, the heap could not join the scene's freed storage
// again, and the next scene's objects would lie scattered.
// The heap under the arena, counting what the arena holds from it.
class NameTableHeap final : public std::pmr::memory_resource {
public:
    size_t Bytes() const { return mBytes.load(std::memory_order_relaxed); }

private:
    void* do_allocate(size_t n, size_t align) override {
        void* p = std::pmr::new_delete_resource()->allocate(n, align);
        mBytes.fetch_add(n, std::memory_order_relaxed);
        return p;
    }
    void do_deallocate(void* p, size_t n, size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, n, align);
        mBytes.fetch_sub(n, std::memory_order_relaxed);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    std::atomic<size_t> mBytes{0};
};

struct NameTable {
    std::shared_mutex lock;
    NameTableHeap heap;
    std::pmr::monotonic_buffer_resource arena{size_t(64) << 10, &heap};
    std::pmr::unordered_map<uint64_t, std::pmr::string> names{&arena};
    size_t bytes = 0;
    std::atomic<bool> full{false};
};

// Never destroyed: Symbols are made and printed by static initialisers and destructors
// of every file, in any order.
NameTable& Table() {
    static NameTable* table = new NameTable;
    return *table;
}

// The values this thread last saw in the table, by their low bits, so a Symbol made
// again and again from the same text takes no lock.
constexpr size_t kSeenSlots = 256;
thread_local std::array<uint64_t, kSeenSlots> tSeen{};

bool SeenHere(uint64_t value) { return value != 0 && tSeen[value % kSeenSlots] == value; }
void MarkSeen(uint64_t value) { tSeen[value % kSeenSlots] = value; }

} // namespace

namespace {

// True when value has a name (or cannot get one any more).
bool Known(NameTable& table, uint64_t value) {
    if (value == 0 || SeenHere(value))
        return true;
    std::shared_lock<std::shared_mutex> read(table.lock);
    if (table.names.count(value)) {
        MarkSeen(value);
        return true;
    }
    return table.full.load(std::memory_order_relaxed);
}

void Insert(NameTable& table, uint64_t value, std::string_view text) {
    std::unique_lock<std::shared_mutex> write(table.lock);
    if (table.bytes + text.size() > kMaxSymbolNameBytes) {
        table.full.store(true, std::memory_order_relaxed);
        return;
    }
    const size_t size = text.size();
    if (table.names.try_emplace(value, text.data(), text.size()).second)
        table.bytes += size;
    MarkSeen(value);
}

} // namespace

void RememberSymbolName(uint64_t value, std::string_view text) {
    NameTable& table = Table();
    if (!Known(table, value))
        Insert(table, value, text);
}

void RememberSymbolConcat(uint64_t before, uint64_t after, std::string_view tail) {
    NameTable& table = Table();
    if (before == 0 || Known(table, after))
        return;
    std::string text;
    {
        std::shared_lock<std::shared_mutex> read(table.lock);
        auto it = table.names.find(before);
        if (it == table.names.end())
            return;
        text.assign(it->second.data(), it->second.size());
    }
    text.append(tail);
    Insert(table, after, text);
}

bool FindSymbolName(uint64_t value, String* out) {
    if (value == 0 || !out)
        return false;
    NameTable& table = Table();
    std::shared_lock<std::shared_mutex> read(table.lock);
    auto it = table.names.find(value);
    if (it == table.names.end())
        return false;
    *out = String(std::string_view(it->second));
    return true;
}

size_t SymbolNameTableHeapBytes() { return Table().heap.Bytes(); }

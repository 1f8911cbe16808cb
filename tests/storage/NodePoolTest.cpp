/*
 * Checks a pool that hands out memory nodes of one size, and an allocator that lets a standard map
 * draw on it. The first allocation fixes size and alignment; other requests get a null pointer.
 * Nodes given back are handed out again, last in first out.
 */
#include "storage/NodePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

using namespace sphyr_storage;

namespace {

struct alignas(16) Node {
    unsigned char bytes[112];
};

TEST(NodePool, ErasedNodesAreReusedAndLiveNodesNeverOverlap) {
    NodePool pool;
    std::vector<void*> live;
    // More than one block, so that nodes come from fresh blocks and the free list.
    for (int i = 0; i < 600; ++i) live.push_back(pool.allocate(sizeof(Node), alignof(Node)));
    std::set<std::uintptr_t> starts;
    for (void* node : live) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(Node), 0u);
        starts.insert(reinterpret_cast<std::uintptr_t>(node));
    }
    ASSERT_EQ(starts.size(), live.size());
    // The set is sorted, so comparing each start with the one before it is enough to find an
    // overlap.
    for (auto next = starts.begin(), it = next++; next != starts.end(); it = next++)
        if (*next - *it < sizeof(Node)) ADD_FAILURE() << "nodes overlap";

    pool.deallocate(live[7]);
    pool.deallocate(live[300]);
    // The last node given back is the first handed out again.
    EXPECT_EQ(pool.allocate(sizeof(Node), alignof(Node)), live[300]);
    EXPECT_EQ(pool.allocate(sizeof(Node), alignof(Node)), live[7]);
    // Nodes 7 and 300 are in use again at their old addresses, so this gives each node back
    // exactly once.
    for (void* node : live) pool.deallocate(node);
}

TEST(NodePool, ServesOnlyTheSizeFirstAskedFor) {
    struct Case {
        std::size_t size;
        std::size_t align;
        bool served;
    };
    const Case cases[] = {
        {sizeof(Node), alignof(Node), true},
        {sizeof(Node) + 8, alignof(Node), false},
        {8, 8, false},
        {sizeof(Node), 64, false},
    };
    NodePool pool;
    // This allocation has to precede the cases, because it fixes what the pool serves.
    void* first = pool.allocate(sizeof(Node), alignof(Node));
    for (const Case& c : cases) {
        EXPECT_EQ(pool.serves(c.size, c.align), c.served) << c.size << " " << c.align;
        void* node = pool.allocate(c.size, c.align);
        EXPECT_EQ(node != nullptr, c.served) << c.size << " " << c.align;
        if (node) pool.deallocate(node);
    }
    pool.deallocate(first);
}

TEST(NodePoolAllocator, AMapOverThePoolKeepsItsContentsThroughInsertsAndErases) {
    // The pool is declared before the map so that it outlives it: the map's destructor still gives
    // nodes back.
    NodePool pool;
    using PooledMap = std::map<int, int, std::less<int>, NodePoolAllocator<std::pair<const int, int>>>;
    PooledMap pooled{PooledMap::allocator_type(&pool)};
    std::map<int, int> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(random() % 2000);
        // About a third of the steps erase, so later inserts reuse freed nodes. With 2000 keys
        // over 20000 steps, keys come up repeatedly.
        if (random() % 3 == 0) {
            pooled.erase(key);
            reference.erase(key);
        } else {
            pooled[key] = step;
            reference[key] = step;
        }
    }
    EXPECT_TRUE(std::equal(pooled.begin(), pooled.end(), reference.begin(), reference.end()));
}

}  // namespace

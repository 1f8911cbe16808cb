#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace sphyr_storage {

// Storage for the equal-sized nodes of one node-based container: nodes are
// carved in order from blocks of many, and an erased node is reused first.
// A container filled in time order so keeps its nodes side by side, where the
// general heap would interleave them with those of every other container
// filled at the same time. Blocks grow from a few nodes to many, so that a
// container of one node holds few slots. Memory goes back only when the pool
// is destroyed: the nodes the container held at its fullest, and the unused
// rest of the last block.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // A node of size bytes at alignment align; nullptr when the pool serves
    // another size (it serves the size it was first asked for) or alignment.
    void* allocate(std::size_t size, std::size_t align);
    // Gives back a node that allocate returned.
    void deallocate(void* node) noexcept;
    // True when allocate serves nodes of this size and alignment.
    bool serves(std::size_t size, std::size_t align) const noexcept {
        return size == servedSize && align <= kSlotAlignment;
    }

private:
    struct FreeNode {
        FreeNode* next;
    };
    static constexpr std::size_t kFirstBlockNodes = 4;
    static constexpr std::size_t kNodesPerBlock = 256;
    // What operator new[] guarantees for the blocks, and so for every slot.
    static constexpr std::size_t kSlotAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

    // The size first asked for, and the slot that holds it and keeps the
    // next slot aligned.
    std::size_t servedSize = 0;
    std::size_t slotSize = 0;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::size_t lastBlockNodes = 0;
    std::size_t unusedInLastBlock = 0;
    FreeNode* freeNodes = nullptr;
};

// A standard allocator over a NodePool the container's owner keeps alive for
// longer than the container. Single nodes come from the pool; anything else
// from the general heap.
template <typename T>
class NodePoolAllocator {
public:
    using value_type = T;

    explicit NodePoolAllocator(NodePool* pool) noexcept : pool(pool) {}
    template <typename U>
    NodePoolAllocator(const NodePoolAllocator<U>& other) noexcept : pool(other.pool) {}

    T* allocate(std::size_t count) {
        if (count == 1)
            if (void* node = pool->allocate(sizeof(T), alignof(T))) return static_cast<T*>(node);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, std::size_t count) noexcept {
        if (count == 1 && pool->serves(sizeof(T), alignof(T)))
            pool->deallocate(pointer);
        else
            std::allocator<T>().deallocate(pointer, count);
    }

    template <typename U>
    bool operator==(const NodePoolAllocator<U>& other) const noexcept {
        return pool == other.pool;
    }
    template <typename U>
    bool operator!=(const NodePoolAllocator<U>& other) const noexcept {
        return pool != other.pool;
    }

private:
    template <typename U>
    friend class NodePoolAllocator;
    NodePool* pool;
};

}  // namespace sphyr_storage

#include "storage/NodePool.h"

#include <algorithm>

namespace sphyr_storage {

void* NodePool::allocate(std::size_t size, std::size_t align) {
    if (servedSize == 0 && size > 0) {
        servedSize = size;
        slotSize = (std::max(size, sizeof(FreeNode)) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    }
    if (!serves(size, align)) return nullptr;
    if (freeNodes) {
        FreeNode* node = freeNodes;
        freeNodes = node->next;
        return node;
    }
    if (unusedInLastBlock == 0) {
        // Left uninitialised: every slot is written before it is read.
        blocks.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[slotSize * kNodesPerBlock]));
        unusedInLastBlock = kNodesPerBlock;
    }
    unsigned char* slot = blocks.back().get() + slotSize * (kNodesPerBlock - unusedInLastBlock);
    --unusedInLastBlock;
    return slot;
}

void NodePool::deallocate(void* node) noexcept {
    FreeNode* freed = ::new (node) FreeNode{freeNodes};
    freeNodes = freed;
}

}  // namespace sphyr_storage

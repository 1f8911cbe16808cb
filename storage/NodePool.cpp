/*
 * Serves a request from the most recently freed slot if there is one, then from the next unused
 * slot of the newest block, and only then from a new block.
 */
#include "storage/NodePool.h"

#include <algorithm>

namespace sphyr_storage {

void* NodePool::allocate(std::size_t size, std::size_t align) {
    if (servedSize == 0 && size > 0) {
        servedSize = size;
        // Rounded up to whole alignment steps: with an alignment of 16, a 40-byte node takes 48
        // bytes.
        slotSize = (std::max(size, sizeof(FreeNode)) + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    }
    if (!serves(size, align)) return nullptr;
    if (freeNodes) {
        FreeNode* node = freeNodes;
        freeNodes = node->next;
        return node;
    }
    if (unusedInLastBlock == 0) {
        // Each block twice the last, up to kNodesPerBlock.
        lastBlockNodes = blocks.empty() ? kFirstBlockNodes : std::min(kNodesPerBlock, 2 * lastBlockNodes);
        // Left uninitialised: every slot is written before it is read.
        blocks.push_back(std::unique_ptr<unsigned char[]>(new unsigned char[slotSize * lastBlockNodes]));
        unusedInLastBlock = lastBlockNodes;
    }
    unsigned char* slot = blocks.back().get() + slotSize * (lastBlockNodes - unusedInLastBlock);
    --unusedInLastBlock;
    return slot;
}

void NodePool::deallocate(void* node) noexcept {
    // The link is written into the freed slot itself, so the element there must already be
    // destroyed.
    FreeNode* freed = ::new (node) FreeNode{freeNodes};
    freeNodes = freed;
}

}  // namespace sphyr_storage

#pragma once

#include "LargeArray.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The leaves each triangle of a build reached, triangle after triangle: the build's first pass writes
// them while it descends the tree, the second reads them back instead of descending again. A leaf is
// named by a 32-bit number. Neighbouring triangles reach leaves of nearby numbers, so an
// entry is mostly one 16-bit word, the difference from the leaf before; a far leaf takes three. The log
// grows block by block (a large one in huge pages), and a read gives each block back once it is done
// with it.
class LeafVisitLog {
public:
    // blockWords: 16-bit words per block of memory.
    explicit LeafVisitLog(std::size_t blockWords) : m_blockWords(blockWords < 3 ? 3 : blockWords) {}

    // A leaf the current triangle reached.
    void Add(std::uint32_t leaf) {
        if (m_open) {
            Put(m_pending, m_written, false);
        }
        m_pending = leaf;
        m_open = true;
    }
    // Ends the current triangle, also one that reached no leaf.
    void EndTriangle() {
        if (m_open) {
            Put(m_pending, m_written, true);
            m_open = false;
        } else {
            Append(kNoLeaf);
        }
    }
    // A triangle the first pass left out.
    void SkipTriangle() { Append(kSkipped); }

    // Reads the next triangle, once the writing is done: calls visit with each leaf it reached, in the
    // order they were added; false for a triangle that was skipped. Called once per triangle written.
    template <typename Visit>
    bool Replay(Visit&& visit) {
        for (;;) {
            const std::uint32_t word = Take();
            std::uint32_t leaf;
            if (word < kFar) {
                const std::uint32_t zigzag = word >> 1;
                leaf = m_readLeaf + ((zigzag >> 1) ^ (0u - (zigzag & 1u)));
            } else if (word == kSkipped) {
                return false;
            } else if (word == kNoLeaf) {
                return true;
            } else {
                leaf = Take();
                leaf |= Take() << 16;
            }
            m_readLeaf = leaf;
            visit(leaf);
            if ((word & 1u) != 0) {
                return true;
            }
        }
    }

private:
    // A word below kFar is a near entry: the difference from the leaf before, zigzag coded, above the
    // bit that ends a triangle. kFar (with that bit) is followed by the leaf's number in two words.
    static constexpr std::uint32_t kFar = 0x8000u;
    static constexpr std::uint32_t kNoLeaf = 0xFFFEu;
    static constexpr std::uint32_t kSkipped = 0xFFFFu;
    static constexpr std::uint32_t kNearLimit = 0x4000u;

    void Put(std::uint32_t leaf, std::uint32_t& before, bool last) {
        const std::uint32_t difference = leaf - before;
        const std::uint32_t zigzag = difference << 1 ^ (0u - (difference >> 31));
        before = leaf;
        if (zigzag < kNearLimit) {
            Append(zigzag << 1 | (last ? 1u : 0u));
        } else {
            Append(kFar | (last ? 1u : 0u));
            Append(leaf & 0xFFFFu);
            Append(leaf >> 16);
        }
    }

    void Append(std::uint32_t word) {
        if (m_write == m_writeEnd) {
            m_blocks.push_back(NewLargeArray<std::uint16_t>(m_blockWords));
            m_write = m_blocks.back().get();
            m_writeEnd = m_write + m_blockWords;
        }
        *m_write++ = static_cast<std::uint16_t>(word);
    }

    std::uint32_t Take() {
        if (m_read == m_readEnd) {
            NextBlock();
        }
        return *m_read++;
    }

    // Moves the read to the next block, releasing the one read.
    void NextBlock() {
        if (m_read != nullptr) {
            m_blocks[m_readBlock++].reset();
        }
        m_read = m_blocks[m_readBlock].get();
        m_readEnd = m_readBlock + 1 == m_blocks.size() ? m_write : m_read + m_blockWords;
    }

    std::size_t m_blockWords;
    std::vector<LargeArray<std::uint16_t>> m_blocks;
    std::uint16_t* m_write = nullptr;
    std::uint16_t* m_writeEnd = nullptr;
    // The current triangle's last leaf, written when the next one comes or the triangle ends, and the
    // leaf written last.
    bool m_open = false;
    std::uint32_t m_pending = 0;
    std::uint32_t m_written = 0;
    // The block being read and the place in it (none before the first read), and the leaf read last.
    std::size_t m_readBlock = 0;
    const std::uint16_t* m_read = nullptr;
    const std::uint16_t* m_readEnd = nullptr;
    std::uint32_t m_readLeaf = 0;
};

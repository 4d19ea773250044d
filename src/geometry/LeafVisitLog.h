#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The leaves each triangle of a build reached, triangle after triangle: the build's first pass writes
// them while it descends the tree, the second reads them back instead of descending again. A leaf is
// named by a number below kLeafLimit, four bytes an entry; the log grows block by block, and a read
// gives each block back once it is done with it.
class LeafVisitLog {
public:
    static constexpr std::uint32_t kLeafLimit = 0x7FFFFFFEu;

    // blockEntries: entries per block of memory.
    explicit LeafVisitLog(std::size_t blockEntries) : m_blockEntries(blockEntries < 1 ? 1 : blockEntries) {}

    // A leaf the current triangle reached (below kLeafLimit).
    void Add(std::uint32_t leaf) {
        Append(leaf);
        m_open = true;
    }
    // Ends the current triangle, also one that reached no leaf.
    void EndTriangle() {
        if (m_open) {
            m_write[-1] |= kLast;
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
            const std::uint32_t entry = Take();
            if (entry == kSkipped) {
                return false;
            }
            if (entry == kNoLeaf) {
                return true;
            }
            visit(entry & ~kLast);
            if ((entry & kLast) != 0) {
                return true;
            }
        }
    }

private:
    static constexpr std::uint32_t kLast = 0x80000000u;
    static constexpr std::uint32_t kNoLeaf = kLast | kLeafLimit;
    static constexpr std::uint32_t kSkipped = kLast | (kLeafLimit + 1);

    void Append(std::uint32_t entry) {
        if (m_write == m_writeEnd) {
            m_blocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(m_blockEntries));
            m_write = m_blocks.back().get();
            m_writeEnd = m_write + m_blockEntries;
        }
        *m_write++ = entry;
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
        m_readEnd = m_readBlock + 1 == m_blocks.size() ? m_write : m_read + m_blockEntries;
    }

    std::size_t m_blockEntries;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;
    std::uint32_t* m_write = nullptr;
    std::uint32_t* m_writeEnd = nullptr;
    bool m_open = false;
    // The block being read and the place in it (none before the first read).
    std::size_t m_readBlock = 0;
    const std::uint32_t* m_read = nullptr;
    const std::uint32_t* m_readEnd = nullptr;
};

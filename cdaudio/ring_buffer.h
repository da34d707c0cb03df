#pragma once
// A fixed ring of preallocated slots passed from one producer thread to one consumer thread.
//
// Contract
// - Threads: at any time one thread is the producer (writeSlot, commit) and one the consumer
//   (readSlot, release, clear). The roles may move to another thread only with a
//   happens-before edge in between (a mutex, a thread start or join), never while in use.
// - Lock-free and wait-free: no call blocks, allocates or makes a system call, so the consumer
//   may be an audio callback.
// - Slots are reused in place: the producer fills the slot writeSlot() returns and commit()
//   publishes it; the consumer reads the slot readSlot() returns until release().

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace cdaudio
{

template <typename T, std::size_t Capacity> class RingBuffer
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

public:
    static constexpr std::size_t capacity() { return Capacity; }

    // Producer: the next free slot, or nullptr when the ring is full.
    T *writeSlot()
    {
        const auto head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == Capacity)
            return nullptr;
        return &m_slots[head & (Capacity - 1)];
    }
    // Producer: publishes the slot writeSlot() returned.
    void commit()
    {
        m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer: the oldest published slot, or nullptr when the ring is empty.
    T *readSlot()
    {
        const auto tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[tail & (Capacity - 1)];
    }
    // Consumer: frees the slot readSlot() returned.
    void release()
    {
        m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // Consumer: frees every published slot.
    void clear()
    {
        m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
    }

    // Any thread: published slots not yet released (a snapshot, exact only to the two roles).
    std::size_t size() const
    {
        // The tail first: the head read after it can only be further on.
        const auto tail = m_tail.load(std::memory_order_acquire);
        return static_cast<std::size_t>(m_head.load(std::memory_order_acquire) - tail);
    }

private:
    std::array<T, Capacity> m_slots{};
    // Counters run freely; a slot's index is the counter modulo the capacity.
    alignas(64) std::atomic<std::uint64_t> m_head{0}; // written by the producer
    alignas(64) std::atomic<std::uint64_t> m_tail{0}; // written by the consumer
};

} // namespace cdaudio

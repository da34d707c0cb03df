#pragma once
// A fixed ring of preallocated slots passed from one producer thread to one consumer thread.
//
// Contract
// - Threads: one thread is the producer (writeSlot, commit) and one the consumer (readSlot,
//   release). The consumer's role may move to another thread only through restartConsumer(),
//   called while no consumer runs, with a happens-before edge (a mutex, a thread start or
//   join) between the old consumer's last call and it. Debug builds check both roles: a call
//   from a second thread aborts the program.
// - Lock-free and wait-free: no call blocks, allocates or makes a system call, so the consumer
//   may be an audio callback.
// - Slots are reused in place: the producer fills the slot writeSlot() returns and commit()
//   publishes it; the consumer reads the slot readSlot() returns until release().

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace cdaudio
{

// Debug builds: the thread a role of a ring belongs to, taken by its first call.
class RingRole
{
public:
#ifdef NDEBUG
    void enter(const char *) {}
    void leave() {}
#else
    void enter(const char *role)
    {
        std::thread::id owner{};
        const std::thread::id self = std::this_thread::get_id();
        if (!m_owner.compare_exchange_strong(owner, self, std::memory_order_relaxed) &&
            owner != self) {
            std::fprintf(stderr, "RingBuffer: the %s role used from a second thread\n", role);
            std::abort();
        }
    }
    void leave()
    {
        m_owner.store(std::thread::id{}, std::memory_order_relaxed);
    }

private:
    std::atomic<std::thread::id> m_owner{};
#endif
};

template <typename T, std::size_t Capacity> class RingBuffer
{
    static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0,
                  "capacity must be a power of two");

public:
    static constexpr std::size_t capacity() { return Capacity; }

    // Producer: the next free slot, or nullptr when the ring is full.
    T *writeSlot()
    {
        m_producer.enter("producer");
        const auto head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == Capacity)
            return nullptr;
        return &m_slots[head & (Capacity - 1)];
    }
    // Producer: publishes the slot writeSlot() returned.
    void commit()
    {
        m_producer.enter("producer");
        m_head.store(m_head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // Consumer: the oldest published slot, or nullptr when the ring is empty.
    T *readSlot()
    {
        m_consumer.enter("consumer");
        const auto tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return nullptr;
        return &m_slots[tail & (Capacity - 1)];
    }
    // Consumer: frees the slot readSlot() returned.
    void release()
    {
        m_consumer.enter("consumer");
        m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    // Any thread, while no consumer runs: frees every published slot. The next consumer call
    // may come from another thread.
    void restartConsumer()
    {
        m_tail.store(m_head.load(std::memory_order_acquire), std::memory_order_release);
        m_consumer.leave();
    }

    // Any thread: published slots not yet released (a snapshot, exact only to the two roles).
    std::size_t size() const
    {
        // The tail first: the head read after it can only be further on.
        const auto tail = m_tail.load(std::memory_order_acquire);
        return static_cast<std::size_t>(m_head.load(std::memory_order_acquire) - tail);
    }

private:
    // Not cleared: a slot is written before it is published, and a large ring's pages are then
    // touched only as it first fills, not all at its creation.
    std::array<T, Capacity> m_slots;
    // Counters run freely; a slot's index is the counter modulo the capacity.
    alignas(64) std::atomic<std::uint64_t> m_head{0}; // written by the producer
    alignas(64) std::atomic<std::uint64_t> m_tail{0}; // written by the consumer
    RingRole m_producer;
    RingRole m_consumer;
};

} // namespace cdaudio

// The single-producer single-consumer ring between the disc reader and the audio callback.

#include "cdaudio/ring_buffer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

TEST(RingBuffer, HoldsUpToItsCapacityInOrder)
{
    cdaudio::RingBuffer<int, 4> ring;
    for (int i = 0; i < 4; ++i) {
        int *slot = ring.writeSlot();
        ASSERT_NE(slot, nullptr);
        *slot = i;
        ring.commit();
    }
    EXPECT_EQ(ring.writeSlot(), nullptr) << "full";
    EXPECT_EQ(ring.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const int *slot = ring.readSlot();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(*slot, i);
        ring.release();
    }
    EXPECT_EQ(ring.readSlot(), nullptr) << "empty";

    *ring.writeSlot() = 7;
    ring.commit();
    *ring.writeSlot() = 8;
    ring.commit();
    ring.restartConsumer();
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_EQ(ring.readSlot(), nullptr);
    EXPECT_NE(ring.writeSlot(), nullptr);
}

TEST(RingBuffer, PassesEveryItemBetweenTwoThreadsInOrder)
{
    constexpr std::uint64_t kItems = 1'000'000;
    cdaudio::RingBuffer<std::uint64_t, 8> ring;
    std::thread producer([&] {
        for (std::uint64_t i = 0; i < kItems;) {
            if (std::uint64_t *slot = ring.writeSlot()) {
                *slot = i++;
                ring.commit();
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint64_t expected = 0;
    std::uint64_t wrong = 0;
    while (expected < kItems) {
        if (const std::uint64_t *slot = ring.readSlot()) {
            wrong += *slot != expected;
            ++expected;
            ring.release();
        } else {
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(ring.size(), 0u);
}

// Debug builds hold each role to one thread; restartConsumer() hands the consumer's on.
TEST(RingBuffer, KeepsEachRoleOnOneThreadInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    cdaudio::RingBuffer<int, 4> ring;
    *ring.writeSlot() = 1;
    ring.commit();
    EXPECT_DEATH(std::thread([&] { ring.writeSlot(); }).join(), "producer role");
    ASSERT_NE(ring.readSlot(), nullptr);
    EXPECT_DEATH(std::thread([&] { ring.release(); }).join(), "consumer role");

    ring.restartConsumer();
    *ring.writeSlot() = 2;
    ring.commit();
    int seen = 0;
    std::thread([&] {
        if (const int *slot = ring.readSlot()) {
            seen = *slot;
            ring.release();
        }
    }).join();
    EXPECT_EQ(seen, 2) << "a restarted consumer may run on a new thread";
    EXPECT_DEATH(ring.readSlot(), "consumer role");
#endif
}

} // namespace

#include "ArenaState.h"

#include "ImageCodecs_p.h"
#include "JpegArena_p.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

namespace codectest {

namespace {

std::mutex g_mutex;
std::set<const void*> g_idle;

// This keeper only remembers what is idle. Set as the tests start, it takes over from the
// memory budget's, which the libraries set when they load.
class KeepingTrack : public testing::Environment {
public:
    void SetUp() override
    {
        platform::codecs::SetArenaKeeper({
            [](const void* block, long long) {
                const std::lock_guard lock(g_mutex);
                g_idle.insert(block);
            },
            [](const void* block) {
                const std::lock_guard lock(g_mutex);
                g_idle.erase(block);
            },
            nullptr,
            nullptr,
            nullptr,
        });
    }
};

[[maybe_unused]] testing::Environment* const g_keeping = testing::AddGlobalTestEnvironment(new KeepingTrack);

} // namespace

void FreeIdleBlocks()
{
    std::set<const void*> idle;
    {
        const std::lock_guard lock(g_mutex);
        idle.swap(g_idle);
    }
    for (const void* block : idle)
        platform::codecs::FreeIdleArena(block);
}

void LeaveDataInTheArena()
{
    static const std::string noise = EncodeWithLibjpeg(Samples(Noise(640, 480)), { Progression::Simple });
    platform::codecs::DecodeJpeg(noise, 0, 0);
}

} // namespace codectest

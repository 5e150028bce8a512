/*
 * Tests that a default-built CommandBuffer sets every flag, counter, pointer, path and buffer to
 * its start value without relying on the memory beneath it. They also test that destroying one
 * leaves a caller-owned request buffer alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "config/CommandBuffer.h"

namespace {

// The block is built over memory that is not zero, so every start value must
// come from the block itself.
TEST(CommandBuffer, StartValuesDoNotDependOnTheMemory)
{
    alignas(CommandBuffer) unsigned char storage[sizeof(CommandBuffer)];
    // Fills the storage with nonzero bytes, so a member the constructor leaves unset cannot pass
    // as zero, false or null by chance.
    std::memset(storage, 0x5A, sizeof storage);
    // Placement new builds the object inside the prepared bytes, so the destructor must be called
    // by hand at the end.
    auto* cb = new (storage) CommandBuffer();

    EXPECT_FALSE(cb->execute);
    EXPECT_FALSE(cb->kernel_debug);
    EXPECT_EQ(cb->config, nullptr);
    EXPECT_EQ(cb->settings, nullptr);
    EXPECT_EQ(cb->log, nullptr);
    EXPECT_EQ(cb->renderConfig, nullptr);
    EXPECT_EQ(cb->probes, nullptr);
    EXPECT_EQ(cb->screen_limits.x, 0.0);
    EXPECT_EQ(cb->screen_limits.y, 0.0);
    EXPECT_EQ(cb->solverTime, 0.0);
    EXPECT_EQ(cb->triggerTime, 0.0);
    EXPECT_EQ(cb->runs_per_frame, 1);
    EXPECT_EQ(cb->step_id, 0);
    EXPECT_FALSE(cb->dump1);
    EXPECT_FALSE(cb->dump2);
    EXPECT_FALSE(cb->dump3);
    EXPECT_FALSE(cb->DEBUG_SYMBOLS);
    EXPECT_EQ(cb->sim_frame_ready.load(), -1);
    EXPECT_EQ(cb->ui_frame_ready.load(), -1);
    EXPECT_TRUE(cb->sim_running.load());
    EXPECT_EQ(cb->sim_step_count.load(), 0);
    EXPECT_FALSE(cb->end.load());
    EXPECT_FALSE(cb->autoset.load());
    EXPECT_FALSE(cb->SI_units.load());
    EXPECT_EQ(cb->selected_field.load(), 0);
    EXPECT_FALSE(cb->verbose_output.load());
    EXPECT_FALSE(cb->update_request.load());
    EXPECT_FALSE(cb->exit_render_loop.load());
    EXPECT_EQ(cb->runtime.load(), 0.0);
    // try_lock succeeds only if the mutex starts unlocked; it is unlocked right away so the object
    // is not destroyed while holding it.
    EXPECT_TRUE(cb->control_mutex.try_lock());
    cb->control_mutex.unlock();
    EXPECT_EQ(cb->boundary_file, "../Cases/packed_array3.txt");
    EXPECT_EQ(cb->boundary_normals, "../Cases/normals3.txt");
    EXPECT_TRUE(cb->settings_path.empty());
    EXPECT_TRUE(cb->static_probes.empty());
    EXPECT_FALSE(cb->mode);
    EXPECT_EQ(cb->request.address, 0u);
    EXPECT_EQ(cb->request.size, 0u);
    EXPECT_EQ(cb->request.length, 0u);
    EXPECT_EQ(cb->request.buffer.data, nullptr);
    EXPECT_EQ(cb->request.buffer.size, 0u);
    EXPECT_EQ(cb->request.buffer.type, HostPinned);
    EXPECT_EQ(cb->buffer_float4_32a.data, nullptr);
    EXPECT_EQ(cb->variables, nullptr);
    EXPECT_EQ(cb->pcibuffer.data.data, nullptr);
    EXPECT_EQ(cb->pcibuffer.begin, 0u);
    EXPECT_EQ(cb->pcibuffer.end, 0u);
    EXPECT_EQ(cb->dev_r, nullptr);
    EXPECT_EQ(cb->texture, nullptr);
    EXPECT_TRUE(cb->fields_to_rasterize.empty());
    EXPECT_TRUE(cb->output_paths.empty());
    EXPECT_EQ(cb->selected_encoder, 0);

    // The storage is a stack array and not heap memory, so there is no delete, only this explicit
    // destructor call.
    cb->~CommandBuffer();
}

TEST(CommandBuffer, LeavesTheRequestBufferToItsOwner)
{
    // Static, so the bytes outlive the CommandBuffer and can be read after its scope closes.
    static unsigned char host_samples[64];
    {
        CommandBuffer cb;
        cb.request.buffer.data = host_samples;
        cb.request.buffer.size = sizeof host_samples;
        host_samples[0] = 42;
    }
    // The byte written while cb was alive is still 42 after cb's destructor ran.
    EXPECT_EQ(host_samples[0], 42);  // still the caller's memory, untouched
}

}  // namespace

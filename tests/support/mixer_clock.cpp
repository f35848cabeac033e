/*
 * Reads OpenAL Soft's device clock through its extension, waits on it, and pairs a sound position
 * with the clock value of the same mix.
 */
#include "support/mixer_clock.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <thread>

#include "media/sound.h"

double mixed_seconds() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    // Without a context, a device, the extension or its entry point the result is 0.
    if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_device_clock")) return 0;
    const auto get = reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    ALCint64SOFT ns = 0;
    if (get) get(device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return static_cast<double>(ns) / 1e9;
}

bool wait_until_mixed(double clock) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (mixed_seconds() < clock) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

MixReading read_position(int32_t handle) {
    for (;;) {
        const double before = mixed_seconds();
        const float position = sound_position(handle);
        // A clock that moved during the read means a mix may lie between the two, so it reads
        // again.
        if (mixed_seconds() == before) return {position, before};
    }
}

// The OpenAL Soft side of the sound table: the device and one source per
// voice, fed by a queue of buffers that grows while a song is decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound_voice.h"

bool openal_open_device();
void openal_close_device();
bool openal_device_open();

// 0 when OpenAL refuses the buffer.
unsigned openal_make_buffer(const std::vector<int16_t>& frames, int channels);
void openal_delete_buffer(unsigned buffer);

// A voice over the given buffers; null when no more sources can be had.
std::unique_ptr<Voice> openal_make_voice(const std::vector<unsigned>& buffers, float gain);
// Appends a freshly decoded buffer to a voice made by openal_make_voice.
void openal_voice_append(Voice& voice, unsigned buffer);

// Sound. Handles are 1 or more; 0 means "no sound" and is ignored everywhere.
#pragma once

#include <cstdint>
#include <string>

// Decodes the whole Ogg Vorbis file; capability words: "SYNC" (an effect may
// overlap itself), "VOL" and "PAUSE" (the music stream). 0 on failure.
int32_t sound_open(const std::string& file, const std::string& caps);
// Once from the start; a playing sound restarts, a paused one resumes.
void sound_play(int32_t handle);
void sound_loop(int32_t handle);
void sound_stop(int32_t handle);
void sound_pause(int32_t handle);
void sound_set_volume(int32_t handle, float volume);
// -1 while playing, 0 otherwise (also when paused).
int sound_is_playing(int32_t handle);
// Play position in seconds, advancing with the audio actually mixed.
float sound_position(int32_t handle);
void sound_close(int32_t handle);

// The audio device: opened before the game's main procedure starts, closed
// when the process ends. Without a device the game runs silent.
bool sound_system_start();
void sound_system_stop();

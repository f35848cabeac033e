// Loading screen and data files.
#pragma once

#include <cstdint>
#include <string>

// Start-up calls this once the progress file exists. It leaves the page opaque black with the full
// bar drawn.
void load_game_data();
void on_progress_read();
void draw_load_progress(int16_t& n, int16_t& total);
void load_sounds();
void free_all_images();
void load_texture(int32_t& index, std::string& file_name, int32_t& a, int32_t& b, int32_t& c, int32_t& d);

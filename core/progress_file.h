// The progress file "comp.dat".
#pragma once

void ensure_progress_file();
void save_progress();
// Reads the 101 entries into progress (the first step of loading).
void read_progress_file();

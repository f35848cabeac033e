// The progress file "comp.dat".
#pragma once

void ensure_progress_file();
void save_progress();

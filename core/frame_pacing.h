// Frame pacing and the fixed-step update loop.
#pragma once

void sync_frame();
void run_update_steps();

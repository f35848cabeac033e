// The HUD of a running stage, drawn into the current destination (the
// screen page): the band, the beat guide strip and the hit meter.
#pragma once

void draw_hud();

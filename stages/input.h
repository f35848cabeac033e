// Keyboard input and hit judgement.
#pragma once

void handle_input();

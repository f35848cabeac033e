// Keyboard: a queue of PC set-1 scan codes (key up = code + 128).
#pragma once

#include <string>

constexpr int SC_ESC = 1, SC_1 = 2, SC_ENTER = 28, SC_SPACE = 57, SC_UP = 72, SC_LEFT = 75,
              SC_RIGHT = 77, SC_DOWN = 80;

// Port 0x60: the oldest queued code, or the last one again when the queue is
// empty (129 before any key).
int read_port(int port);
// Takes the oldest entry of the key-text buffer ("" when empty).
std::string read_key_text();

// Called by the window (or a test) when a key goes down or up. A code equal
// to the last queued one is not queued again; the queue holds 256 codes and
// drops the oldest when full.
void queue_scan_code(int code);
void queue_key_text(const std::string& text);
// Empties the queues and forgets the last code (tests).
void reset_keyboard();

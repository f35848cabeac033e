/*
 * The window thread queues scan codes and key text, and the program thread takes them one at a
 * time through read_port and read_key_text, with key_mutex around every access. Each queue keeps
 * at most 256 entries and drops the oldest one to make room.
 */
#include "media/keyboard.h"

#include <deque>
#include <mutex>

namespace {
// Filled by the window thread, read by the program thread.
std::mutex key_mutex;
std::deque<int> scan_queue;
std::deque<std::string> text_queue;
int last_queued = -1;
// read_port returns this again while the scan queue is empty, so the last code read repeats until
// a new one arrives.
int last_read = 129;
constexpr size_t QUEUE_SIZE = 256;
}  // namespace

void queue_scan_code(int code) {
    std::lock_guard<std::mutex> lock(key_mutex);
    // Key repeat from the system repeats the same code; it adds nothing.
    if (code == last_queued) return;
    last_queued = code;
    if (scan_queue.size() >= QUEUE_SIZE) scan_queue.pop_front();
    scan_queue.push_back(code);
}

void queue_key_text(const std::string& text) {
    std::lock_guard<std::mutex> lock(key_mutex);
    if (text_queue.size() >= QUEUE_SIZE) text_queue.pop_front();
    text_queue.push_back(text);
}

int read_port(int port) {
    // Every port other than 0x60 reads 0 and leaves the queue untouched.
    if (port != 0x60) return 0;
    std::lock_guard<std::mutex> lock(key_mutex);
    if (!scan_queue.empty()) {
        last_read = scan_queue.front();
        scan_queue.pop_front();
    }
    return last_read;
}

std::string read_key_text() {
    std::lock_guard<std::mutex> lock(key_mutex);
    if (text_queue.empty()) return "";
    std::string t = text_queue.front();
    text_queue.pop_front();
    return t;
}

void reset_keyboard() {
    std::lock_guard<std::mutex> lock(key_mutex);
    scan_queue.clear();
    text_queue.clear();
    last_queued = -1;
    last_read = 129;
}

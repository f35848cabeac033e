// The real window: freeglut's loop on the calling thread, the game on its
// own program thread. The two threads share only the requests below (title,
// full screen, pointer, error report) under one lock, the scan-code queue and
// the frame hand-over; every freeglut and OpenGL call stays on the window
// thread.
#include "media/window.h"

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "core/data_model.h"
#include "media/backend.h"
#include "media/display.h"
#include "media/error_dialog.h"
#include "media/frame_handover.h"
#include "media/keyboard.h"
#include "media/process_end.h"
#include "media/sound.h"
#include "media/window_keys.h"

namespace {

constexpr int FIRST_WIDTH = 640, FIRST_HEIGHT = 400;
constexpr unsigned REDRAW_MS = 16;

// --- Shared between the program thread and the window thread -------------
std::mutex shared_mutex;
std::condition_variable shared_changed;

std::string window_title;
bool title_changed = false;
bool resizable = false;
bool stretch_smooth = false;

bool window_running = false;  // run_windowed_program has started a window
bool window_exists = false;
std::thread::id window_thread;

int fullscreen_mode = FULLSCREEN_OFF;
int fullscreen_request = -1;  // -1: nothing pending
bool fullscreen_request_smooth = true;
bool fullscreen_smooth = true;

bool pointer_hidden = false;

bool dialog_open = false;
int dialog_number = 0;
std::string dialog_text;
DialogAnswer dialog_answer = DIALOG_NONE;

std::atomic<bool> window_closed{false};

// --- Window thread only --------------------------------------------------
GLuint frame_texture = 0;
ShownFrame shown;
int texture_width = 0, texture_height = 0;
bool picture_size_taken = false;
int window_width = FIRST_WIDTH, window_height = FIRST_HEIGHT;
// The sizes the layer itself asked for; a reshape to anything else while
// windowed is the user's doing.
int asked_width = FIRST_WIDTH, asked_height = FIRST_HEIGHT;
int earlier_width = FIRST_WIDTH, earlier_height = FIRST_HEIGHT;
bool user_resized = false;
bool shown_fullscreen = false;
bool cursor_is_hidden = false;
bool fixed_size = false;  // the settings did not allow resizing
// The window as the X server knows it, for telling whether it still exists.
Display* x_display = nullptr;
::Window x_window = 0;
XErrorHandler earlier_x_error_handler = nullptr;
// Keys the game has seen go down and not yet up: a second press without a
// release between is the system's key repeat.
std::array<bool, 128> key_held{};

bool on_window_thread() {
    std::lock_guard<std::mutex> lock(shared_mutex);
    return window_running && std::this_thread::get_id() == window_thread;
}

// The machine as the windowed program sees it: time and sleep as before,
// errors asked about in the window, and a stop once the window has closed.
struct WindowBackend final : Backend {
    Backend* timing = nullptr;

    double clock_now() override { return timing->clock_now(); }
    void sleep_for(double seconds) override { timing->sleep_for(seconds); }
    bool stop_requested() override { return window_closed.load(); }

    bool ask_continue(int number, const std::string& text) override {
        std::fprintf(stderr, "%s\n", dialog_message(number, text).c_str());
        // The window thread cannot wait for itself; it goes on.
        if (on_window_thread()) {
            std::fprintf(stderr, "Continue? yes\n");
            return true;
        }
        std::unique_lock<std::mutex> lock(shared_mutex);
        dialog_open = true;
        dialog_number = number;
        dialog_text = text;
        dialog_answer = DIALOG_NONE;
        shared_changed.wait(lock, [] { return dialog_answer != DIALOG_NONE; });
        bool go_on = dialog_answer == DIALOG_YES;
        dialog_open = false;
        lock.unlock();
        std::fprintf(stderr, "Continue? %s\n", go_on ? "yes" : "no");
        return go_on;
    }

    [[noreturn]] void end_program(int exit_code) override { finish_process(exit_code); }
};

WindowBackend window_backend;

// Fixes or frees the window's size for the window manager.
void apply_size_hints(int width, int height) {
    Display* display = glXGetCurrentDisplay();
    Window window = glXGetCurrentDrawable();
    if (!display || !window) return;
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    if (fixed_size) {
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
    }
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

void ask_window_size(int width, int height) {
    earlier_width = asked_width;
    earlier_height = asked_height;
    asked_width = width;
    asked_height = height;
    if (fixed_size) apply_size_hints(width, height);
    glutReshapeWindow(width, height);
}

void upload_frame() {
    glBindTexture(GL_TEXTURE_2D, frame_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (shown.width != texture_width || shown.height != texture_height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, shown.width, shown.height, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, shown.pixels.data());
        texture_width = shown.width;
        texture_height = shown.height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, shown.width, shown.height, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, shown.pixels.data());
    }
}

// Carries out what the program thread asked for since the last redraw.
void apply_requests() {
    std::string new_title;
    bool set_title = false;
    int request;
    bool hide;
    bool dialog;
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        set_title = title_changed;
        title_changed = false;
        new_title = window_title;
        request = fullscreen_request;
        if (request >= 0) {
            fullscreen_mode = request;
            fullscreen_smooth = fullscreen_request_smooth;
            fullscreen_request = -1;
        }
        hide = pointer_hidden;
        dialog = dialog_open;
    }
    if (set_title) glutSetWindowTitle(new_title.c_str());
    if (request > FULLSCREEN_OFF && !shown_fullscreen) {
        glutFullScreen();
        shown_fullscreen = true;
    } else if (request == FULLSCREEN_OFF && shown_fullscreen) {
        glutLeaveFullScreen();
        shown_fullscreen = false;
    }
    // The pointer comes back while the error report waits for a click.
    bool want_hidden = hide && !dialog;
    if (want_hidden != cursor_is_hidden) {
        glutSetCursor(want_hidden ? GLUT_CURSOR_NONE : GLUT_CURSOR_LEFT_ARROW);
        cursor_is_hidden = want_hidden;
    }
}

void draw_picture() {
    if (texture_width <= 0 || texture_height <= 0) return;
    int mode;
    bool smooth;
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        mode = fullscreen_mode;
        smooth = mode == FULLSCREEN_OFF ? stretch_smooth : fullscreen_smooth;
    }
    double x0 = 0, y0 = 0, x1 = window_width, y1 = window_height;
    if (mode == FULLSCREEN_SQUARE) {
        // As large as fits with the picture's shape kept; the rest stays black.
        double scale = std::min(static_cast<double>(window_width) / texture_width,
                                static_cast<double>(window_height) / texture_height);
        double w = texture_width * scale, h = texture_height * scale;
        x0 = (window_width - w) / 2;
        y0 = (window_height - h) / 2;
        x1 = x0 + w;
        y1 = y0 + h;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, window_width, window_height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, frame_texture);
    GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2d(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2d(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2d(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2d(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void on_display() {
    apply_requests();
    if (take_latest_frame(shown) && shown.width > 0 && shown.height > 0) upload_frame();
    // The window takes the picture's size once, in the first windowed redraw
    // that has a picture (a start in full screen leaves it for later).
    if (!picture_size_taken && texture_width > 0 && !shown_fullscreen) {
        picture_size_taken = true;
        if (!user_resized && (texture_width != window_width || texture_height != window_height))
            ask_window_size(texture_width, texture_height);
    }
    glViewport(0, 0, window_width, window_height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_picture();
    bool dialog;
    int number;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        dialog = dialog_open;
        number = dialog_number;
        text = dialog_text;
    }
    if (dialog) draw_error_dialog(window_width, window_height, number, text);
    glutSwapBuffers();
    window_heartbeat();
}

void on_reshape(int width, int height) {
    window_width = std::max(width, 1);
    window_height = std::max(height, 1);
    glViewport(0, 0, window_width, window_height);
    bool ours = (width == asked_width && height == asked_height) ||
                (width == earlier_width && height == earlier_height);
    if (!shown_fullscreen && !ours) user_resized = true;
    glutPostRedisplay();
}

// Requests on the window fail once another program has destroyed it;
// freeglut passes over the server's notice of that, so the timer asks the
// server itself. Other errors go where they went before.
int on_x_error(Display* display, XErrorEvent* error) {
    if (x_window != 0 && error->resourceid == x_window) return 0;
    return earlier_x_error_handler ? earlier_x_error_handler(display, error) : 0;
}

// The connection to the display is gone (the server ended or killed this
// client): nothing can be shown any more, and the game did not end by
// itself, so the exit code says so.
int on_x_connection_lost(Display*) {
    std::fprintf(stderr, "The connection to the display was lost.\n");
    finish_process(1);
}

// freeglut ends the process with exit() on a failure of its own, running
// the static destructors under the program thread's feet; this ends it as
// every other failure does. The window's renderer alone takes some 200 MB of
// address space; when far less is left, the libraries' own words (a driver
// that "cannot be opened") hide that memory could not be had.
void on_glut_error(const char* format, va_list args) {
    std::fputs("freeglut: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputs("\n", stderr);
    if (memory_is_short(size_t{256} << 20)) end_out_of_memory();
    finish_process(1);
}

// freeglut calls back from C: no exception may leave a callback.
template <auto callback, typename... Args>
void guarded(Args... args) {
    try {
        callback(args...);
    } catch (...) {
        end_on_exception();
    }
}

bool window_still_exists() {
    if (!x_display || !x_window) return true;
    ::Window root;
    int x, y;
    unsigned width, height, border, depth;
    return XGetGeometry(x_display, x_window, &root, &x, &y, &width, &height, &border, &depth) != 0;
}

void on_timer(int) {
    window_heartbeat();
    // A window destroyed by another program ends the game as the close
    // button does; nothing is saved.
    if (!window_still_exists()) {
        window_closed = true;
        finish_process(0);
    }
    glutPostRedisplay();
    glutTimerFunc(REDRAW_MS, guarded<on_timer>, 0);
}

// While the error report is open, key presses answer it instead of
// reaching the game; releases still go to the game so no key stays down.
bool answer_dialog(DialogAnswer answer) {
    std::lock_guard<std::mutex> lock(shared_mutex);
    if (!dialog_open) return false;
    if (answer != DIALOG_NONE && dialog_answer == DIALOG_NONE) {
        dialog_answer = answer;
        dialog_open = false;
        shared_changed.notify_all();
    }
    return true;
}

// Whether a press is a new one (and so reaches the game).
bool press(int code) {
    if (code <= 0 || code >= 128 || key_held[code]) return false;
    key_held[code] = true;
    queue_scan_code(code);
    return true;
}

void release(int code) {
    if (code <= 0 || code >= 128) return;
    key_held[code] = false;
    queue_scan_code(code + 128);
}

void on_key_down(unsigned char key, int, int) {
    if (answer_dialog(dialog_answer_for_key(key))) return;
    if (!press(scan_code_for_char(key, (glutGetModifiers() & GLUT_ACTIVE_CTRL) != 0))) return;
    std::string text = key_text_for_char(key);
    if (!text.empty()) queue_key_text(text);
}

void on_key_up(unsigned char key, int, int) {
    release(scan_code_for_char(key, (glutGetModifiers() & GLUT_ACTIVE_CTRL) != 0));
}

void on_special_down(int key, int, int) {
    if (answer_dialog(DIALOG_NONE)) return;
    press(scan_code_for_special(key));
}

void on_special_up(int key, int, int) { release(scan_code_for_special(key)); }

void on_mouse(int button, int state, int x, int y) {
    if (button != GLUT_LEFT_BUTTON || state != GLUT_UP) return;
    answer_dialog(dialog_answer_for_click(dialog_layout(window_width, window_height), x, y));
}

// Closing the window ends the game at once; nothing is saved.
void on_close() {
    window_closed = true;
    finish_process(0);
}

void make_executable_folder_current() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return;
    path[n] = '\0';
    std::string folder(path);
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return;
    folder.resize(slash == 0 ? 1 : slash);
    if (chdir(folder.c_str()) != 0) std::perror("chdir");
}

void open_window() {
    std::string title;
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        title = window_title;
        title_changed = false;
        fixed_size = !resizable;
    }
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(FIRST_WIDTH, FIRST_HEIGHT);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutCreateWindow(title.c_str());

    glewExperimental = GL_TRUE;
    GLenum glew = glewInit();
    if (glew != GLEW_OK)
        std::fprintf(stderr, "GLEW: %s\n", reinterpret_cast<const char*>(glewGetErrorString(glew)));
    else if (!GLEW_ARB_framebuffer_object && !GLEW_EXT_framebuffer_object)
        std::fprintf(stderr, "OpenGL: no frame buffer objects\n");

    glGenTextures(1, &frame_texture);
    glBindTexture(GL_TEXTURE_2D, frame_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (fixed_size) apply_size_hints(FIRST_WIDTH, FIRST_HEIGHT);

    // Held keys repeat as presses alone, without the release freeglut would
    // have to pair with each; freeglut drops what it recognises and the
    // press filter above the rest.
    Bool detectable = False;
    if (Display* display = glXGetCurrentDisplay()) XkbSetDetectableAutoRepeat(display, True, &detectable);
    x_display = glXGetCurrentDisplay();
    x_window = glXGetCurrentDrawable();
    earlier_x_error_handler = XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_x_connection_lost);
    glutIgnoreKeyRepeat(1);
    glutDisplayFunc(guarded<on_display>);
    glutReshapeFunc(guarded<on_reshape>);
    glutKeyboardFunc(guarded<on_key_down>);
    glutKeyboardUpFunc(guarded<on_key_up>);
    glutSpecialFunc(guarded<on_special_down>);
    glutSpecialUpFunc(guarded<on_special_up>);
    glutMouseFunc(guarded<on_mouse>);
    glutCloseFunc(guarded<on_close>);
    glutTimerFunc(REDRAW_MS, guarded<on_timer>, 0);

    std::lock_guard<std::mutex> lock(shared_mutex);
    window_exists = true;
    shared_changed.notify_all();
    // From here on the loop must keep coming round.
    window_heartbeat();
}

// Without a running window (tests) the requests are only remembered; a new
// test starts from a windowed, untitled display with the pointer shown.
void forget_display_requests() {
    std::lock_guard<std::mutex> lock(shared_mutex);
    if (window_running) return;
    window_title.clear();
    title_changed = false;
    fullscreen_mode = FULLSCREEN_OFF;
    fullscreen_request = -1;
    fullscreen_request_smooth = fullscreen_smooth = true;
    pointer_hidden = false;
}
const bool display_requests_reset = (register_state_reset(forget_display_requests), true);

}  // namespace

void set_window_title(const std::string& title) {
    std::lock_guard<std::mutex> lock(shared_mutex);
    window_title = title;
    title_changed = true;
}

void set_fullscreen(int mode, bool smooth) {
    if (mode < FULLSCREEN_OFF || mode > FULLSCREEN_SQUARE) mode = FULLSCREEN_OFF;
    std::lock_guard<std::mutex> lock(shared_mutex);
    fullscreen_request = mode;
    fullscreen_request_smooth = smooth;
}

int get_fullscreen() {
    std::lock_guard<std::mutex> lock(shared_mutex);
    return fullscreen_request >= 0 ? fullscreen_request : fullscreen_mode;
}

void mouse_hide() {
    std::unique_lock<std::mutex> lock(shared_mutex);
    pointer_hidden = true;
    // Without a window being run (tests) there is nothing to wait for.
    if (!window_running) return;
    shared_changed.wait(lock, [] { return window_exists; });
}

void set_window_resizable(bool on) {
    std::lock_guard<std::mutex> lock(shared_mutex);
    resizable = on;
}

void set_window_stretch_smooth(bool on) {
    std::lock_guard<std::mutex> lock(shared_mutex);
    stretch_smooth = on;
}

namespace {

// The program thread opens every sound, and opening one builds its decode
// tables with a few hundred KB of stack (the largest codebooks that sounds
// may have). A default thread takes its stack size from the stack limit,
// which a user's `ulimit -s` can set far lower; so the program thread has a
// stack of its own size, that of an ordinary thread's default.
constexpr size_t PROGRAM_STACK_BYTES = size_t{8} << 20;

void start_program_thread(void (*program)()) {
    auto body = [](void* p) -> void* {
        give_thread_fault_stack();
        try {
            reinterpret_cast<void (*)()>(p)();
        } catch (...) {
            end_on_exception();
        }
        finish_process(0);
    };
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) end_out_of_memory();
    pthread_t thread;
    int failure = pthread_attr_setstacksize(&attr, PROGRAM_STACK_BYTES);
    if (failure == 0) failure = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (failure == 0) failure = pthread_create(&thread, &attr, body, reinterpret_cast<void*>(program));
    pthread_attr_destroy(&attr);
    // The stack could not be had.
    if (failure == EAGAIN || failure == ENOMEM) end_out_of_memory();
    if (failure != 0) {
        std::fprintf(stderr, "The game could not start its program thread.\n");
        finish_process(1);
    }
}

void run_program_and_window(void (*settings)(), void (*program)()) {
    settings();
    make_executable_folder_current();
    // Without an audio device the game runs silent.
    if (!sound_system_start()) std::fprintf(stderr, "No audio device; the game runs silent.\n");

    window_backend.timing = &backend();
    install_backend(&window_backend);

    int argc = 1;
    char name[] = "tarvel";
    char* argv[] = {name, nullptr};
    glutInitErrorFunc(on_glut_error);
    glutInit(&argc, argv);
    {
        std::lock_guard<std::mutex> lock(shared_mutex);
        window_running = true;
        window_thread = std::this_thread::get_id();
    }

    start_program_thread(program);

    open_window();
    glutMainLoop();
}

}  // namespace

int run_windowed_program(void (*settings)(), void (*program)()) {
    prepare_process_ends();
    try {
        run_program_and_window(settings, program);
    } catch (...) {
        end_on_exception();
    }
    // The loop returns only if freeglut gives up on the display.
    finish_process(0);
}

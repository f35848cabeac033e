/*
 * Maps error numbers to message texts and reports an error by asking the backend whether to
 * continue. The page is released while the question is open, and a refusal ends the program with
 * status 1.
 */
#include "media/error_report.h"

#include "media/backend.h"
#include "media/image_store.h"

const char* error_text(int number) {
    switch (number) {
        case 5: return "Illegal function call";
        case 6: return "Overflow";
        case 9: return "Subscript out of range";
        case 52: return "Bad file name or number";
        case 53: return "File not found";
        case 54: return "Bad file mode";
        case 62: return "Input past end of file";
        case 75: return "Path/File access error";
        case 76: return "Path not found";
        case 258: return "Invalid handle";
        default: return "Unprintable error";
    }
}

void report_error(int number) {
    bool go_on;
    {
        // The window thread needs the page to show the report.
        PageReleasedForReport released;
        go_on = backend().ask_continue(number, error_text(number));
    }
    if (!go_on) backend().end_program(1);
}

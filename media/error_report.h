// The platform's error report: a failing operation names its error number;
// the user is asked whether to continue. Continuing returns to the caller,
// which then skips the failed statement; declining ends the program.
#pragma once

#include <string>

// Texts of the error numbers the game can raise.
const char* error_text(int number);

// Reports the error and returns when the user chooses to continue.
void report_error(int number);

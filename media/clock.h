#pragma once

// Seconds since local midnight, 1 ms resolution; 0 again after midnight.
double timer_seconds();
// Sleeps in slices of about 9 ms and then the remainder; an orderly stop
// request ends the program during the wait.
void delay_seconds(double seconds);

// Seeds the generator once at start-up.
void random_seed(double seed);
// The next value in [0, 1).
float random_single();

#pragma once

// Fills rows 1 to 12 of charts from the built-in cue lists.
void read_chart_table();

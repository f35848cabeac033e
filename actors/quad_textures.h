// Quads drawn from a world-sized picture, and zooming the view about its
// centre.
#pragma once

// Copies, for every quad of kind 1, 2 or 5 that overlaps the view, the part
// of texture 1 under the quad's box, clipped to the view, into the current
// drawing destination.
void draw_quads();
// One step of the view size toward zoom half-screens (at most 1.998), at a
// rate of at most 1; the centre stays.
void zoom_view(double zoom, double rate);

// The numbered sound effects, tarvel/oto1.ogg onward.
#pragma once

#include "synth.h"

constexpr int EFFECT_COUNT = 45;

// Effect n, 1 to EFFECT_COUNT.
Samples make_effect(int n);

// Ogg Vorbis encoding of mono 44,100 Hz samples with libvorbisenc.
#pragma once

#include <string>

#include "synth.h"

bool write_ogg(const Samples& samples, const std::string& file, float quality);

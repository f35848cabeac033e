// Everything the game calls on the platform.
#pragma once

#include "media/backend.h"
#include "media/clock.h"
#include "media/display.h"
#include "media/error_report.h"
#include "media/files.h"
#include "media/images.h"
#include "media/keyboard.h"
#include "media/sound.h"
#include "media/text.h"

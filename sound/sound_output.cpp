#include "sound/sound_output.h"

SoundOutput sound_output;

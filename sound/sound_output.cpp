#include "pc/sound_output.h"

SoundOutput sound_output;

// The files this build gives every intro: the released program image, the
// DOSBox set-up and the floppy's boot code and manual, carried inside the front end (the command line and
// the studio page alike).
#pragma once
#include "host/kit/intro.h"

namespace kit {

// The build's files, without the web page (each front end finds that
// where it lives).
BuildFiles builtin_build_files();

}  // namespace kit

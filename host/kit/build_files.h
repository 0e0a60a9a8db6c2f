// The files this build gives every intro: the released program image and
// the DOSBox set-up, carried inside the front end (the command line and
// the studio page alike).
#pragma once
#include "host/kit/intro.h"

namespace kit {

// The build's files, without the web page (each front end finds that
// where it lives).
BuildFiles builtin_build_files();

}  // namespace kit

#include "host/kit/build_files.h"

extern const unsigned char kit_program_image[];
extern const unsigned kit_program_image_size;
extern const unsigned char kit_dosbox_conf[];
extern const unsigned kit_dosbox_conf_size;

namespace kit {

BuildFiles builtin_build_files() {
    BuildFiles build;
    build.program_image.assign(kit_program_image, kit_program_image + kit_program_image_size);
    build.dosbox_conf.assign(kit_dosbox_conf, kit_dosbox_conf + kit_dosbox_conf_size);
    return build;
}

}  // namespace kit

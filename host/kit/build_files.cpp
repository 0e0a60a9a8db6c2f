#include "host/kit/build_files.h"

extern const unsigned char kit_program_image[];
extern const unsigned kit_program_image_size;
extern const unsigned char kit_dosbox_conf[];
extern const unsigned kit_dosbox_conf_size;
extern const unsigned char kit_boot_sector[];
extern const unsigned kit_boot_sector_size;
extern const unsigned char kit_resident_layer[];
extern const unsigned kit_resident_layer_size;
extern const unsigned char kit_dos_manual[];
extern const unsigned kit_dos_manual_size;

namespace kit {

BuildFiles builtin_build_files() {
    BuildFiles build;
    build.program_image.assign(kit_program_image, kit_program_image + kit_program_image_size);
    build.dosbox_conf.assign(kit_dosbox_conf, kit_dosbox_conf + kit_dosbox_conf_size);
    build.boot_sector.assign(kit_boot_sector, kit_boot_sector + kit_boot_sector_size);
    build.resident_layer.assign(kit_resident_layer, kit_resident_layer + kit_resident_layer_size);
    build.dos_manual.assign(kit_dos_manual, kit_dos_manual + kit_dos_manual_size);
    return build;
}

}  // namespace kit

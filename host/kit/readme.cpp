#include "host/kit/readme.h"

#include <algorithm>
#include <string>

namespace kit {

namespace {

const char first_line[] = "This folder holds an intro made by vumintro-kit.\r\n";
const char body[] =
    "This folder holds an intro made by vumintro-kit.\n"
    "\n"
    "  @PROGRAM@   the intro: a DOS program for a 386 or better with VGA and,\n"
    "                 for the music, a Sound Blaster card\n"
    "  DOSBOX.CONF    a DOSBox set-up that runs it: Sound Blaster 16 at 220h,\n"
    "                 IRQ 7, DMA 1, and enough cycles for full speed\n"
    "  VUMINTRO.IMG   a 1.44 MB floppy that boots straight into the intro,\n"
    "                 without DOS\n"
    "  assets/        the intro's text, title, banner, font, closing text and tune\n"
    "                 in the formats the program carries them\n"
    "  README.TXT     this file\n"
    "  web/           the intro as a web page: index.html, vumintro.js and\n"
    "                 vumintro.wasm for a web server, and the same page in one\n"
    "                 file, vumintro.html (when the kit's build has made the page)\n"
    "  preview.mp4    twenty seconds of the intro, picture and sound (with --preview)\n"
    "  preview.png    frames across one pass of its text (with --preview)\n"
    "\n"
    "Esc ends the intro; it then prints its closing text. Any word after the\n"
    "program's name switches the music off (VUMINTRO QUIET).\n"
    "\n"
    "On DOS: copy @PROGRAM@ anywhere and run VUMINTRO. The intro writes a\n"
    "scratch copy of its tune into the current directory while it runs.\n"
    "\n"
    "In DOSBox: in this folder, run\n"
    "    dosbox -conf DOSBOX.CONF\n"
    "DOSBox mounts the folder as C: and starts the intro. After Esc its closing\n"
    "text stays on the screen at the DOS prompt; type EXIT there (or close the\n"
    "window) to close DOSBox.\n"
    "\n"
    "From the floppy: write VUMINTRO.IMG to a floppy or a USB stick and boot\n"
    "from it, or boot it in a PC emulator, for example\n"
    "    qemu-system-i386 -drive file=VUMINTRO.IMG,format=raw,if=floppy \\\n"
    "        -audiodev pa,id=snd0 -device sb16,audiodev=snd0\n"
    "\n"
    "In a window, without DOS: with vumintro from the same build, run in this\n"
    "folder\n"
    "    vumintro --assets assets\n"
    "and to record it to files, for example a video:\n"
    "    vumintro-record --assets assets --video intro.mp4\n"
    "\n"
    "In a web browser: open web/vumintro.html, a page that carries everything it\n"
    "needs: from a disk, an e-mail or a file area, with no server. Or put web/ on\n"
    "any web server as it is, or try it here with\n"
    "    python3 -m http.server --bind 127.0.0.1 --directory web 8000\n"
    "and open http://127.0.0.1:8000/ (index.html needs a server to load its\n"
    "program). A tap, a click or a key starts the show with its music.\n";

}  // namespace

std::vector<uint8_t> readme_text(const std::string& program) {
    std::string text = body;
    const std::string place = "@PROGRAM@";
    for (size_t at; (at = text.find(place)) != std::string::npos;) text.replace(at, place.size(), program);
    std::vector<uint8_t> bytes;
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(uint8_t(c));
    }
    return bytes;
}

bool is_kit_readme(const std::vector<uint8_t>& text) {
    const std::string line = first_line;
    return text.size() >= line.size() && std::equal(line.begin(), line.end(), text.begin());
}

}  // namespace kit

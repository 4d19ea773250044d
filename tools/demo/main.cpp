// varnolux-demo: makes the demo installation.
//   varnolux-demo [--folder DIR]     (default: $XDG_DATA_HOME/varnolux/demo or ~/.local/share/varnolux/demo)
// A folder that already holds a finished demo is kept as it is. The certification password of a new
// demo is printed once on standard output and stored nowhere.
#include "demo/DemoInstallation.h"

#include <cstring>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    demo::DemoLayout layout;
    try {
        if (argc == 3 && std::strcmp(argv[1], "--folder") == 0) {
            layout.folder = std::filesystem::absolute(argv[2]);
        } else if (argc == 1) {
            layout.folder = demo::DefaultDemoFolder();
        } else {
            std::cerr << "usage: varnolux-demo [--folder DIR]\n";
            return 2;
        }
        if (demo::DemoComplete(layout)) {
            std::cout << "The demo installation in " << layout.folder.string() << " is ready.\n";
            return 0;
        }
        std::cout << "Making the demo installation in " << layout.folder.string() << '\n';
        const std::string password = demo::MakeDemo(layout, std::cout);
        std::cout << "\nThe demo's calibration-certification password (shown only this once): " << password
                  << "\n\n";
    } catch (const std::exception& e) {
        std::cerr << "varnolux-demo: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
